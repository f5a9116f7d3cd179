# Sourced by the scripts that run the real program.

# Fails the test at once when a tool it drives the program with is missing.
require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/install-deps.sh)"; exit 1; }
  done
}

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
  # What the program keeps in the user's folders (search histories, journals,
  # Qt's dialog state) stays in the test's folder too.
  export XDG_CONFIG_HOME=$work/home/config XDG_STATE_HOME=$work/home/state XDG_DATA_HOME=$work/home/data
  export XDG_CACHE_HOME=$work/home/cache XDG_DATA_DIRS=$work/home/no-shared-data
}

# Runs a command on a virtual X display of its own. Each try takes a display
# number at random from a wide range and starts Xvfb on it: the server locks
# that number before it opens any socket, so a number already in use fails
# the start instead of being shared (xvfb-run -a guesses the first free
# number, and two servers started together could share it). The display must
# be ours and answer before the command runs. A server started later on our
# number by someone else fails, but can remove our socket on its way out; a
# command that failed after our socket went away is run again on a new
# display, since what failed was the machine, not the program.
run_under_x() {
  local status n xpid display attempt
  for attempt in 1 2 3; do
    start_x_server || return 1
    status=0
    DISPLAY=$display "$@" || status=$?
    local lost=0
    [ -S "/tmp/.X11-unix/X$n" ] || lost=1
    # A display that answered xdpyinfo can still refuse the program on a
    # loaded machine; that too is the machine, not the program.
    grep -qs "could not connect to display" "$work/app.log" && lost=1
    kill "$xpid" 2>/dev/null
    wait "$xpid" 2>/dev/null
    if [ $status -ne 0 ] && [ $lost -eq 1 ] && [ $attempt -lt 3 ]; then
      echo "display $display lost its socket or refused the program; running again"
      rm -f "$work/app.log"
      continue
    fi
    return $status
  done
}

# Sets n, xpid and display for run_under_x.
start_x_server() {
  display=
  for _ in $(seq 1 10); do
    n=$((200 + RANDOM % 700))
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp 2>/dev/null &
    xpid=$!
    for _ in $(seq 1 100); do
      kill -0 "$xpid" 2>/dev/null || break
      # Ours only when the number's lock names our server: where another
      # server already holds the number, ours exits, and that one answers.
      if [ "$(tr -d ' \n' 2>/dev/null <"/tmp/.X$n-lock")" = "$xpid" ] &&
         xdpyinfo -display ":$n" >/dev/null 2>&1; then
        display=":$n"
        return 0
      fi
      sleep 0.1
    done
    kill "$xpid" 2>/dev/null
    wait "$xpid" 2>/dev/null
  done
  echo "FAIL: no Xvfb display answered"
  return 1
}
