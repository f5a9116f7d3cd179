#!/usr/bin/env bash
# Opens a small Shift-JIS file in the real program on a virtual X display and
# checks that its window comes up titled with the file's name.
set -euo pipefail

app=${1:?usage: EndToEndTest.sh path/to/tagwright}
for tool in xvfb-run xwininfo; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/install-deps.sh)"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# "<HTML>日本語</HTML>" in Shift-JIS, two lines.
printf '<HTML>\x93\xfa\x96\x7b\x8c\xea</HTML>\r\n<BODY>\r\n' >"$work/test.html"

cat >"$work/inner.sh" <<'INNER'
#!/usr/bin/env bash
# Runs inside xvfb-run: start the program, wait for its window, close it.
app=$1 file=$2
export QT_QPA_PLATFORM=xcb
"$app" "$file" >"$(dirname "$file")/app.log" 2>&1 &
pid=$!
status=1
for _ in $(seq 1 100); do
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "FAIL: the program exited early"; cat "$(dirname "$file")/app.log"; exit 1
  fi
  if xwininfo -root -tree | grep -q '"test.html - Tagwright"'; then
    status=0
    break
  fi
  sleep 0.2
done
if [ $status -eq 0 ]; then
  geometry=$(xwininfo -name 'test.html - Tagwright' | grep -E 'Map State')
  echo "$geometry"
  echo "$geometry" | grep -q IsViewable || status=1
fi
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
exit $status
INNER

if xvfb-run -a -s "-screen 0 1024x768x24" bash "$work/inner.sh" "$app" "$work/test.html"; then
  echo "PASS: window 'test.html - Tagwright' shown"
else
  echo "FAIL: no viewable window titled 'test.html - Tagwright'"
  exit 1
fi
