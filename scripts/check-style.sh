#!/usr/bin/env bash
# The house rules, checked: `check-style.sh format` runs clang-format's dry
# run over every C++ file (.clang-format); `check-style.sh names <build-dir>
# [<fuzz-build-dir>]` runs clang-tidy's naming check (.clang-tidy) over every
# file in the build's compile database, and over the fuzzers when their
# build is given. Either fails on the first file that breaks a rule, naming it.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

case "${1:-}" in
format)
  mapfile -t files < <(find src tests bench fuzz -name '*.cpp' -o -name '*.h' | sort)
  clang-format --dry-run --Werror "${files[@]}"
  ;;
names)
  build=${2:?build folder}
  fuzz=${3:-${TAGWRIGHT_FUZZ_BUILD:-}}
  jobs=$(nproc)
  log=$(mktemp)
  trap 'rm -f "$log"' EXIT
  status=0
  run-clang-tidy -quiet -j "$jobs" -p "$build" "^$root/(src|tests|bench)/" >"$log" 2>&1 || status=1
  if [ -n "$fuzz" ] && [ -f "$fuzz/compile_commands.json" ]; then
    run-clang-tidy -quiet -j "$jobs" -p "$fuzz" "^$root/fuzz/" >>"$log" 2>&1 || status=1
  fi
  # Only the diagnostics, without colour; the tool's own chatter stays out.
  sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E "(error|warning): " | sort -u
  exit $status
  ;;
*)
  echo "usage: $0 format | names <build-dir> [<fuzz-build-dir>]" >&2
  exit 2
  ;;
esac
