#!/usr/bin/env bash
# Start-up of the whole program under Xvfb, to a painted and idle main window:
# with no file, with a 100 MB Shift-JIS page on the command line, and with a
# tag table of 100,000 rows (goal: at most 1 s).
# Prints the median wall time and the peak resident memory of five runs each.
#   bench/startup.sh [build/src/app/tagwright] [runs]
set -euo pipefail
app=$(realpath "${1:-build/src/app/tagwright}")
runs=${2:-5}
page=${TMPDIR:-/tmp}/tagwright-bench-100mb.html
if [ ! -f "$page" ]; then
  echo "making $page with the editor benchmark..."
  "$(dirname "$app")/../../bench/tagwright_bench" --benchmark_filter=WholeText >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$app" "$work/tagwright" # its settings file (none) lands here
cp "$(dirname "$0")/../data/Html.Tag" "$work/Html.Tag" # found in the working folder
# The group window reports a missing extension list in a box at start-up.
printf '.htm\r\n.html\r\n.txt\r\n' >"$work/tagwright.ext"

cat >"$work/measure.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
app=$1 runs=$2 shift_args=("${@:3}")
export QT_QPA_PLATFORM=xcb TAGWRIGHT_QUIT_WHEN_IDLE=1
cd "$(dirname "$app")"
# One run first so that the page cache and the font cache are warm.
"$app" "${shift_args[@]}" >/dev/null 2>&1 || true
for _ in $(seq 1 "$runs"); do
  /usr/bin/time -f "%e %M" "$app" "${shift_args[@]}" 2>&1 >/dev/null | tail -n 1
done
INNER

report() {
  local label=$1; shift
  local lines
  lines=$(xvfb-run -a -s "-screen 0 1024x768x24" bash "$work/measure.sh" "$work/tagwright" "$runs" "$@")
  local median_s max_kb
  median_s=$(echo "$lines" | awk '{print $1}' | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  max_kb=$(echo "$lines" | awk '{print $2}' | sort -n | tail -n 1)
  printf '%-22s median %6.2f s   peak RSS %6.1f MB   (%d runs)\n' "$label" "$median_s" "$(awk -v k="$max_kb" 'BEGIN {print k / 1024}')" "$runs"
}

report "no file" 
report "100 MB page" "$page"

# The same start with a 100,000-row tag table in the working folder.
cp "$work/Html.Tag" "$work/Html.Tag.shipped"
awk 'BEGIN { srand(7); for (i = 0; i < 100000; i++) { n = "TAG" int(rand() * 50000); if (i % 3 == 0) n = tolower(n); printf "\"%s\",\"<\",\">\",\"/%s\"\r\n", n, n } }' >"$work/Html.Tag"
report "100k tag rows"
mv "$work/Html.Tag.shipped" "$work/Html.Tag"
