#!/usr/bin/env bash
# Starts a copy of the real program on a virtual X display, opens a small
# Shift-JIS file given on its command line, checks that its window comes up
# titled with the file's name, closes it through its File menu, and checks
# that the settings file it leaves beside the executable has its sections in
# order.
set -euo pipefail

app=${1:?usage: EndToEndTest.sh path/to/tagwright}
source "$(dirname "$0")/RealProgram.sh"
require_tools Xvfb xdpyinfo xwininfo xdotool

# Linux users ask for the version without a display.
version=$(env -u DISPLAY -u QT_QPA_PLATFORM "$app" --version)
[ "$version" = "Tagwright 2.0.0" ] || { echo "FAIL: --version printed '$version'"; exit 1; }

copy_program "$app"
# "<HTML>日本語</HTML>" in Shift-JIS, two lines.
printf '<HTML>\x93\xfa\x96\x7b\x8c\xea</HTML>\r\n<BODY>\r\n' >"$work/test.html"

cat >"$work/inner.sh" <<'INNER'
#!/usr/bin/env bash
# Runs on the virtual display: start the program, wait for its window, close it.
work=$1
export QT_QPA_PLATFORM=xcb
cd "$work"
./bin/tagwright test.html >"$work/app.log" 2>&1 &
pid=$!
title='test.html - Tagwright'
found=0
for _ in $(seq 1 100); do
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "FAIL: the program exited early"; cat "$work/app.log"; exit 1
  fi
  if xwininfo -root -tree | grep -q "\"$title\""; then
    found=1
    break
  fi
  sleep 0.2
done
[ $found -eq 1 ] || { echo "FAIL: no window titled '$title'"; kill "$pid"; exit 1; }
xwininfo -name "$title" | grep -q IsViewable || { echo "FAIL: the window is not viewable"; kill "$pid"; exit 1; }
echo "PASS: window '$title' shown"

# Close through the menu, as a user would: File, then Exit.
win=$(xdotool search --name "$title" | head -n 1)
for _ in $(seq 1 25); do
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool key --window "$win" alt+f 2>/dev/null || true
  sleep 0.2
  xdotool key x 2>/dev/null || true
  for _ in $(seq 1 10); do
    kill -0 "$pid" 2>/dev/null || break 2
    sleep 0.1
  done
done
if kill -0 "$pid" 2>/dev/null; then
  echo "FAIL: the program did not close from its menu"; kill "$pid"; exit 1
fi
wait "$pid" || { echo "FAIL: the program exited with an error"; cat "$work/app.log"; exit 1; }
INNER

run_under_x bash "$work/inner.sh" "$work"

ini="$work/bin/tagwright.ini"
[ -f "$ini" ] || { echo "FAIL: no settings file at $ini"; exit 1; }
sections=$(grep -o '^\[[^]]*\]' "$ini" | tr -d '[]' | tr '\n' ' ')
expected="Position Editor EditFont TagFont Tag Option Viewer History "
if [ "$sections" != "$expected" ]; then
  echo "FAIL: sections were '$sections', expected '$expected'"
  exit 1
fi
grep -q $'^File9=\r$' "$ini" || { echo "FAIL: File9 missing from the history section"; exit 1; }
echo "PASS: settings written with sections $sections"
