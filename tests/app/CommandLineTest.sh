#!/usr/bin/env bash
# The real program's command line: names that begin with "-", names after
# "--" and a Shift-JIS name open at start-up. Any failure to open shows a
# modal error box, which on the offscreen platform never closes, so a file
# that opened is a program that reaches its first idle moment and leaves
# (TAGWRIGHT_QUIT_WHEN_IDLE) with status 0.
set -euo pipefail

app=${1:?usage: CommandLineTest.sh path/to/tagwright}
source "$(dirname "$0")/RealProgram.sh"

copy_program "$app"
cd "$work"
printf '<P>draft</P>\r\n' >./-draft.html
sjis=$(printf '\x83\x67\x83\x76.html') # トプ.html in Shift-JIS, not valid UTF-8
printf '<P>sjis</P>\r\n' >"$sjis"

fail=0
opens() {
  local status=0
  TAGWRIGHT_QUIT_WHEN_IDLE=1 QT_QPA_PLATFORM=offscreen timeout 30 ./bin/tagwright "$@" >app.log 2>&1 || status=$?
  if [ $status -eq 0 ]; then
    echo "PASS: opens $*"
  else
    echo "FAIL: tagwright $* (status $status)"; cat app.log; fail=1
  fi
}
opens -draft.html
opens -- -draft.html
opens "$sjis"

# What is neither a file nor an option of ours is still refused, at once.
status=0
env -u DISPLAY timeout 30 ./bin/tagwright -gone.html >app.log 2>&1 || status=$?
if [ $status -eq 1 ] && grep -q "Unknown option 'gone.html'" app.log; then
  echo "PASS: -gone.html is an unknown option"
else
  echo "FAIL: -gone.html gave status $status"; cat app.log; fail=1
fi
exit $fail
