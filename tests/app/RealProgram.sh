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

# Runs a command on a virtual X display of its own. Each try takes a display
# number at random from a wide range and starts Xvfb on it: the server locks
# that number before it opens any socket, so a number already in use fails
# the start instead of being shared. (xvfb-run -a guesses the first free
# number, and Xvfb -displayfd opens its sockets before it locks; either can
# leave two servers on one number when others start at the same moment, and
# the program then finds no display.) The display must be ours and answer
# before the command runs.
run_under_x() {
  local status=0 xpid= display= n
  for _ in $(seq 1 10); do
    n=$((200 + RANDOM % 700))
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp 2>/dev/null &
    xpid=$!
    for _ in $(seq 1 100); do
      kill -0 "$xpid" 2>/dev/null || break
      # Ours only when the number's lock names our server: where another
      # server already holds the number, ours exits, and that one answers.
      if [ "$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null)" = "$xpid" ] &&
         xdpyinfo -display ":$n" >/dev/null 2>&1; then
        display=":$n"
        break
      fi
      sleep 0.1
    done
    [ -n "$display" ] && break
    kill "$xpid" 2>/dev/null
    wait "$xpid" 2>/dev/null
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
