#!/usr/bin/env bash
# The real program on a virtual X display, its page changed by another
# program: unmodified, the text follows the file (what is typed next lands in
# the new text); modified, a program writing in pieces brings one question,
# and keeping the edits lets the next save write them.
set -euo pipefail

app=${1:?usage: FileWatchEndToEnd.sh path/to/tagwright}
source "$(dirname "$0")/RealProgram.sh"
require_tools Xvfb xdpyinfo xdotool xprop

copy_program "$app"
printf 'theirs\r\n' >"$work/page.html"

cat >"$work/inner.sh" <<'INNER'
#!/usr/bin/env bash
work=$1
export QT_QPA_PLATFORM=xcb
cd "$work"
./bin/tagwright page.html >"$work/app.log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

titles() {
  for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    xprop -id "$w" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'
  done
}
count_titled() { titles | grep -cxF "$1" || true; }
wait_for() { # title [count]
  for _ in $(seq 1 50); do
    [ "$(count_titled "$1")" -ge "${2:-1}" ] && return 0
    sleep 0.2
  done
  echo "FAIL: no window titled '$1'; titles were:"; titles | sed 's/^/  /'; cat "$work/app.log"
  return 1
}
# Waits until the page holds exactly these bytes.
wait_for_file() {
  for _ in $(seq 1 50); do
    [ "$(od -An -c page.html)" = "$(printf "$1" | od -An -c)" ] && return 0
    sleep 0.2
  done
  echo "FAIL: page.html holds '$(cat -A page.html)', expected '$1'"; titles | sed 's/^/  /'
  return 1
}
# Types into the main window; the closing round trip returns once the server
# has sent the keys on, so a file written after them comes after them.
keys() {
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool key "$@" getwindowfocus >/dev/null
}
# Replaces the page by a rename, as editors save, and waits until the
# program watches the new file: it does so in the check that reloads it,
# so what is typed next lands in the reloaded text.
replace_and_wait_for_check() {
  printf "$1" >page.tmp
  mv page.tmp page.html
  local inode
  inode=$(printf 'ino:%x ' "$(stat -c %i page.html)")
  for _ in $(seq 1 50); do
    cat /proc/"$pid"/fdinfo/* 2>/dev/null | grep -q "$inode" && return 0
    sleep 0.2
  done
  echo "FAIL: the program never watched the replaced page"; cat "$work/app.log"
  return 1
}

main='page.html - Tagwright'
wait_for "$main" || exit 1
win=$(xdotool search --name "^$main\$" | head -n 1)

# Unmodified: the text follows the file; the x typed next is saved in it.
replace_and_wait_for_check 'changed\r\n' || exit 1
keys x ctrl+s
wait_for_file 'xchanged\r\n' || exit 1
[ "$(count_titled '警告')" -eq 0 ] || { echo "FAIL: a question about a reloaded file"; exit 1; }
echo "PASS: an unmodified page follows its file"

# Modified: two pieces, one question, and a third piece written while it is
# open asks nothing more; Esc keeps the edits, and the save that follows
# writes them without asking again.
keys y
# The server has sent the key on, but a loaded machine may not have let the
# program read it yet; the change must find the text modified.
sleep 1
printf 'again\r\n' >page.html
sleep 0.1
printf 'again, more\r\n' >page.html
wait_for '警告' || exit 1
printf 'again, more, while asked\r\n' >page.html
sleep 1.5
[ "$(count_titled '警告')" -eq 1 ] || { echo "FAIL: more than one question"; titles; exit 1; }
xdotool key Escape
sleep 1.5
[ "$(count_titled '警告')" -eq 0 ] || { echo "FAIL: asked again after the answer"; titles; exit 1; }
keys ctrl+s
wait_for_file 'xychanged\r\n' || exit 1
echo "PASS: a modified page asks once and keeps the edits"
INNER

run_under_x bash "$work/inner.sh" "$work"
