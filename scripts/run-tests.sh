#!/usr/bin/env bash
# Runs every test headless: first the sanitizer build, then the normal build,
# so the output ends with the normal run's ctest summary.
set -uo pipefail
build_dir=${1:-build}
asan_dir=${2:-build-asan}
jobs=$(nproc)

export QT_QPA_PLATFORM=offscreen
export QT_FATAL_WARNINGS=0

status=0
if [ "${TAGWRIGHT_SKIP_ASAN:-0}" != "1" ]; then
  echo "== AddressSanitizer + UndefinedBehaviorSanitizer build =="
  cmake -S . -B "$asan_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAGWRIGHT_SANITIZE=ON >/dev/null || exit 1
  cmake --build "$asan_dir" -j "$jobs" || exit 1
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir "$asan_dir" -j "$jobs" --output-on-failure -LE nosan || status=1
fi

if [ "${TAGWRIGHT_SKIP_FUZZ:-0}" != "1" ]; then
  echo "== libFuzzer smoke runs: editor core, search, CSV table, group file, encodings, journal =="
  fuzz_dir=${FUZZ_DIR:-build-fuzz}
  cmake -S . -B "$fuzz_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
    -DTAGWRIGHT_FUZZ=ON >/dev/null || exit 1
  cmake --build "$fuzz_dir" -j "$jobs" --target editor_fuzz search_fuzz csv_fuzz group_fuzz encoding_fuzz journal_fuzz || exit 1
  for target in editor search csv group encoding journal; do
    seeds=fuzz/seeds
    [ "$target" = csv ] && seeds=fuzz/seeds-csv
    [ "$target" = group ] && seeds=fuzz/seeds-group
    [ "$target" = encoding ] && seeds=fuzz/seeds-encoding
    [ "$target" = journal ] && seeds=fuzz/seeds-journal
    mkdir -p "$fuzz_dir/corpus-$target"
    "$fuzz_dir/fuzz/${target}_fuzz" -max_total_time="${FUZZ_SECONDS:-20}" -seed=1 -max_len=4096 \
      "$fuzz_dir/corpus-$target" "$seeds" 2>&1 | tail -n 1 || status=1
  done
  # The naming check covers the fuzzers through this build's compile database.
  export TAGWRIGHT_FUZZ_BUILD="$(cd "$fuzz_dir" && pwd)"
fi

echo "== Normal build =="
ctest --test-dir "$build_dir" -j "$jobs" --output-on-failure --no-label-summary || status=1
exit $status
