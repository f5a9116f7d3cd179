#!/usr/bin/env bash
# The real program killed with SIGKILL while the user types, again and again:
# at the next start the document comes back with everything typed up to one
# second before the kill, for a named page, an unnamed document and a 100 MB
# page. Each round types one key at a time and logs when each was sent, kills
# the program at a random moment, starts it again, takes the offered
# document (Enter: restore), saves it and compares the saved bytes.
set -euo pipefail

app=${1:?usage: RecoveryEndToEnd.sh path/to/tagwright [rounds]}
rounds=${2:-20}
source "$(dirname "$0")/RealProgram.sh"
require_tools Xvfb xdpyinfo xdotool xprop

copy_program "$app"

cat >"$work/inner.sh" <<'INNER'
#!/usr/bin/env bash
work=$1 rounds=$2
export QT_QPA_PLATFORM=xcb
cd "$work"
pid=
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; true' EXIT
RANDOM=17 # the same delays every run

# One X connection a look, and a pause before the first: a burst of client
# connections while the program connects to the X server can make that fail.
titled() { # the id of a visible window whose title ends so (a folder may come first)
  xdotool search --onlyvisible --name "(^|/)$1\$" 2>/dev/null | head -n 1 | grep .
}
wait_window() { # title (an extended regular expression): sets found to its id
  local w refused=0
  sleep 0.3
  for _ in $(seq 1 75); do
    w=$(titled "$1") && { found=$w; return 0; }
    if ! kill -0 "$pid" 2>/dev/null; then
      # The X server may refuse a connection while it is still cleaning up
      # after the killed program: the machine, not the program; start again.
      if [ $refused -lt 3 ] && tail -n 5 app.log | grep -q "could not connect to display"; then
        refused=$((refused + 1))
        echo "  (the X server refused the program; starting it again)" >&2
        sleep 0.5
        start "${started_with[@]}"
        continue
      fi
      echo "FAIL: the program ended" >&2; cat app.log >&2; return 1
    fi
    sleep 0.2
  done
  echo "FAIL: no window titled '$1'; titles were:" >&2; titles >&2; cat app.log >&2
  return 1
}
start() { # [file]
  started_with=("$@")
  ./bin/tagwright "$@" >>app.log 2>&1 &
  pid=$!
}
# Keys go through XTEST to the focused window: Qt takes no synthetic events.
focus() { xdotool windowfocus --sync "$1" 2>/dev/null || true; }
titles() {
  for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    xprop -id "$w" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/  \1/p'
  done
}

alphabet=abcdefghijklmnopqrstuvwxyz0123456789
failed=0
for round in $(seq 1 "$rounds"); do
  # Most rounds a small named page; every fifth an unnamed document; one
  # round a 100 MB page.
  kind=named
  [ $((round % 5)) -eq 0 ] && kind=unnamed
  [ "$round" -eq 3 ] && kind=large
  base=
  case $kind in
    named) printf '<p>round %s</p>\r\n' "$round" >page.html; base=page.html ;;
    large)
      yes '<p>百メガバイトの頁の一行です。</p>' | iconv -f UTF-8 -t SHIFT_JIS | head -c 100000000 >page.html
      printf '\r\n' >>page.html
      base=page.html ;;
  esac
  cp -f "${base:-/dev/null}" before 2>/dev/null || : >before
  title="${base:-NewFile.txt}"
  title="${title//./\\.} - Tagwright"

  start ${base:+"$base"}
  wait_window "$title" || exit 1
  win=$found
  focus "$win"
  # A click in the page as well: without a window manager, the focus asked
  # for may not have reached the editor yet.
  xdotool mousemove --window "$win" 200 200 click 1
  xdotool key ctrl+End
  delay_ms=$((1000 + RANDOM % 2000))
  : >sent
  (
    for i in $(seq 0 $((${#alphabet} * 3 - 1))); do
      xdotool type --delay 0 "${alphabet:$((i % ${#alphabet})):1}"
      echo "$(date +%s%N) $((i + 1))" >>sent
      sleep 0.02 # about as fast as a quick typist
    done
  ) &
  typer=$!
  sleep "$((delay_ms / 1000)).$(printf '%03d' $((delay_ms % 1000)))"
  kill -9 "$pid"
  killed=$(date +%s%N)
  wait "$pid" 2>/dev/null || true
  kill "$typer" 2>/dev/null || true
  wait "$typer" 2>/dev/null || true
  pid=
  # What must come back: every key sent a second or more before the kill.
  must=0
  while read -r at count; do
    [ $((killed - at)) -ge 1000000000 ] && must=$count
  done <sent
  sent_total=$(tail -n 1 sent 2>/dev/null | cut -d' ' -f2)

  start ${base:+"$base"}
  wait_window '文書の復元' || exit 1
  question=$found
  focus "$question"
  xdotool key Return
  wait_window "$title" || exit 1
  win=$found
  focus "$win"
  rm -f out.html
  if [ "$kind" = unnamed ]; then
    xdotool key ctrl+s
    wait_window 'Tagwright' || exit 1
    dialog=$found
    sleep 0.3
    focus "$dialog"
    xdotool type --delay 0 "$work/out.html"
    xdotool key Return
    saved=out.html
  else
    xdotool key ctrl+s
    saved=page.html
  fi
  # Saved once the file differs from what it was (or, unnamed, exists).
  for _ in $(seq 1 150); do
    if [ -f "$saved" ] && ! cmp -s "$saved" before; then break; fi
    sleep 0.1
  done
  sleep 0.3
  got=$(( $(stat -c %s "$saved" 2>/dev/null || echo 0) - $(stat -c %s before) ))
  expected_prefix=$(for _ in 1 2 3; do printf %s "$alphabet"; done)
  if [ "$got" -lt "$must" ] || [ "$got" -gt "${sent_total:-0}" ] ||
     ! cmp -s <(head -c "$(stat -c %s before)" "$saved") before ||
     [ "$(tail -c "$got" "$saved")" != "${expected_prefix:0:$got}" ]; then
    echo "FAIL: round $round ($kind, killed after ${delay_ms} ms): $got keys came back, at least $must of ${sent_total:-0} expected"
    echo "  saved: $(tail -c 200 "$saved" 2>/dev/null | cat -A)"; grep -v XDG_RUNTIME app.log | tail -n 5
    failed=1
  else
    echo "PASS: round $round ($kind, killed after ${delay_ms} ms): $got keys came back ($must at least, ${sent_total:-0} sent)"
  fi
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
  rm -rf "$XDG_STATE_HOME/tagwright/journals" page.html out.html
done
exit $failed
INNER

run_under_x bash "$work/inner.sh" "$work" "$rounds"
