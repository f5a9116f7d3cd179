# Sourced by the scripts that run the real program.

# Makes $work, a temporary folder removed on exit, holding a copy of the
# program (so the settings file it writes beside itself lands there), the
# shipped tag table in the working folder where the program looks for it, and
# the group viewer's extension list beside the executable, as an install has
# them.
copy_program() {
  local app=$1 data
  data=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/data
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/bin"
  cp "$app" "$work/bin/tagwright"
  cp "$data/Html.Tag" "$work/Html.Tag"
  cp "$data/tagwright.ext" "$work/bin/tagwright.ext"
}

# Runs a command on a virtual X display of its own. Xvfb picks the free
# display number itself and names it once it accepts connections: guessing a
# free number (xvfb-run -a) races with other servers starting at the same time
# or a previous one still shutting down, and the program then finds no display.
# The display is asked once more before the command runs, and a server that
# does not answer is replaced, so a program that cannot reach its display
# shows a fault of the program, not of the machine's other servers.
run_under_x() {
  local ready status=0 xpid display=
  for _ in 1 2 3; do
    ready=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$ready" 2>/dev/null &
    xpid=$!
    for _ in $(seq 1 150); do
      [ -s "$ready" ] && break
      sleep 0.1
    done
    if [ -s "$ready" ] && xdpyinfo -display ":$(head -n 1 "$ready")" >/dev/null 2>&1; then
      display=":$(head -n 1 "$ready")"
      rm -f "$ready"
      break
    fi
    kill "$xpid" 2>/dev/null
    wait "$xpid" 2>/dev/null
    rm -f "$ready"
  done
  if [ -z "$display" ]; then
    echo "FAIL: no Xvfb display answered"
    return 1
  fi
  DISPLAY=$display "$@" || status=$?
  kill "$xpid" 2>/dev/null
  wait "$xpid" 2>/dev/null
  return $status
}
