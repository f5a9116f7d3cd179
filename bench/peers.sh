#!/usr/bin/env bash
# Measures the program beside vim (in xterm) and Kate on the same 100 MB
# pages, interleaved round by round on private Xvfb displays, and judges the
# program's targets from the figures of this one run.
#
#   bench/peers.sh [--rounds N] [--pages sjis,utf8,eucjp] [--peers vim,kate]
#                  [--jobs open,startup,long] [--build DIR] [--out DIR]
#                  [--page-dir DIR] [--timeout SECONDS]
#
# Jobs, for each page and editor: open (the page on the command line),
# replace-all of <td> with <td class="x">, save; start-up with no file (also
# for a bare Qt window with a menu, the floor); and, with no target, typing
# one character into the middle of a 5 MB line. A job is done when the
# editor's processes have used no CPU for 0.5 s and the screen has changed
# since the job began; its time runs from its start to the later of its last
# CPU use and the last screen change before that quiet half second (a
# blinking caret counts as neither: see wait_done). Memory is the editor
# process's VmHWM at that moment (vim's, not xterm's).
#
# Prints per page and job the median, [min-max] and the ratio of the
# program's median to each peer's; then each target with PASS or FAIL and
# the figures it used. Exits non-zero when a target fails or the program's
# replace-all wrote other bytes than sed does. Raw figures go to
# <out>/peers.tsv, each editor's output to <out>/logs.
set -uo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
rounds=5
pages="sjis,utf8,eucjp"
peers="vim,kate"
jobs="open,startup,long"
build=$repo/build
out=
page_dir=${TMPDIR:-/tmp}/tagwright-peers-pages
timeout_s=120
quiet_us=500000

usage() { sed -n '6,9p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,3\}//'; exit 2; }
while [ $# -gt 0 ]; do
  case $1 in
  --rounds) rounds=$2; shift 2 ;;
  --pages) pages=$2; shift 2 ;;
  --peers) peers=$2; shift 2 ;;
  --jobs) jobs=$2; shift 2 ;;
  --build) build=$(realpath "$2"); shift 2 ;;
  --out) out=$2; shift 2 ;;
  --page-dir) page_dir=$2; shift 2 ;;
  --timeout) timeout_s=$2; shift 2 ;;
  *) usage ;;
  esac
done
out=$(realpath -m "${out:-$build/bench-peers}")
[[ $rounds =~ ^[1-9][0-9]*$ ]] || usage
has() { [[ ",$1," == *",$2,"* ]]; }

app=$build/src/app/tagwright
make_pages=$build/bench/tagwright_make_pages
bare_window=$build/bench/tagwright_bare_window
damage_watch=$build/bench/tagwright_damage_watch
for tool in "$app" "$make_pages" "$bare_window" "$damage_watch"; do
  [ -x "$tool" ] || { echo "peers: $tool is missing (build the program and the bench/ tools first)"; exit 2; }
done

# ---- The peers, installed when missing ----
wanted=(xvfb xdotool)
has "$peers" vim && wanted+=(vim xterm)
has "$peers" kate && wanted+=(kate)
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "peers: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq && "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" ||
    { echo "peers: could not install ${missing[*]}"; exit 2; }
fi

# ---- The pages and what the replace-all must make of them ----
"$make_pages" "$page_dir" || exit 2
declare -A page_file=([sjis]=page-sjis.html [utf8]=page-utf8.html [eucjp]=page-eucjp.html)
declare -A vim_enc=([sjis]=cp932 [utf8]=utf-8 [eucjp]=euc-jp)
declare -A kate_enc=([sjis]=Shift-JIS [utf8]=UTF-8 [eucjp]=EUC-JP)
for page in ${pages//,/ }; do
  [ -n "${page_file[$page]:-}" ] || { echo "peers: no page '$page' (sjis, utf8, eucjp)"; exit 2; }
  expected=$page_dir/expected-${page_file[$page]}
  if [ ! -f "$expected" ] || [ "$expected" -ot "$page_dir/${page_file[$page]}" ]; then
    LC_ALL=C sed 's/<td>/<td class="x">/g' "$page_dir/${page_file[$page]}" >"$expected.part" && mv "$expected.part" "$expected"
  fi
done

mkdir -p "$out/logs"
tsv=$out/peers.tsv
printf 'round\tpage\teditor\tjob\tseconds\tfirst_paint\tvmhwm_kb\tbytes\tstatus\n' >"$tsv"

work=$(mktemp -d)
mkdir -p "$work/share"
ln -s "$repo/data" "$work/share/tagwright"
# A pipe nobody writes to: `read -t` on it is a sleep without a process.
mkfifo "$work/tick"
exec {tick_fd}<>"$work/tick"

started=() # every process this script started and has not yet ended
cleanup() {
  local p
  for p in "${started[@]}"; do kill -- "-$p" 2>/dev/null || kill "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The wall clock in microseconds, into $now (a command substitution would
# start a process on every poll).
clock() { now=${EPOCHREALTIME/./}; now=$((10#$now)); }
nap() { read -r -t "$1" -u "$tick_fd" _ || true; }
forget() { # the process ended: no need to end it again
  local p keep=()
  for p in "${started[@]}"; do [ "$p" = "$1" ] || keep+=("$p"); done
  started=("${keep[@]}")
}
# Whether the process runs (our children stay as zombies until waited for,
# and kill -0 reaches a zombie).
alive() {
  local state=Z
  { read -r _ _ state _ <"/proc/$1/stat"; } 2>/dev/null
  [ "$state" != Z ]
}

# Ends each process and, for an editor (started as the leader of a process
# group of its own), whatever it started too.
stop() {
  local p
  for p in "$@"; do
    [ -n "$p" ] || continue
    kill -- "-$p" 2>/dev/null || kill "$p" 2>/dev/null
    for _ in $(seq 1 50); do
      alive "$p" || break
      nap 0.1
    done
    kill -9 -- "-$p" 2>/dev/null || kill -9 "$p" 2>/dev/null
    wait "$p" 2>/dev/null
    forget "$p"
  done
}

# ---- A private display for each session ----
# Sets display, xvfb_pid, watch_pid, damage_fd, clock_offset_us.
start_display() {
  rm -f "$work/display" "$work/damage"
  Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp 9>"$work/display" 2>>"$out/logs/xvfb.log" &
  xvfb_pid=$!
  started+=("$xvfb_pid")
  for _ in $(seq 1 100); do
    [ -s "$work/display" ] && [ "$(tail -c 1 "$work/display" | od -An -c | tr -d ' ')" = '\n' ] && break
    nap 0.05
  done
  display=:$(tr -d '\n' <"$work/display")
  [ "$display" != ":" ] || { echo "peers: Xvfb gave no display"; exit 2; }
  DISPLAY=$display "$damage_watch" >"$work/damage" 2>>"$out/logs/xvfb.log" &
  watch_pid=$!
  started+=("$watch_pid")
  local first=
  for _ in $(seq 1 100); do
    { read -r first <"$work/damage"; } 2>/dev/null && break
    nap 0.05
  done
  [[ $first == "# realtime-monotonic "* ]] || { echo "peers: the damage watcher did not start"; exit 2; }
  local offset=${first#\# realtime-monotonic }
  clock_offset_us=$((10#${offset/./}))
  exec {damage_fd}<"$work/damage"
  read -r _ <&"$damage_fd"
  damage_pending=
}

stop_display() {
  exec {damage_fd}<&-
  stop "$watch_pid" "$xvfb_pid"
}

# A fresh home for every session: no settings, histories, journals or
# caches carried from one run into the next.
fresh_home() {
  rm -rf "${work:?}/home"
  mkdir -p "$work/home/config" "$work/home/data" "$work/home/state" "$work/home/cache" "$work/home/runtime"
  chmod 700 "$work/home/runtime"
}

# Runs a command in the session's environment, in place of the subshell it
# is called in (always in the background), so that $! is the command's own,
# and as the leader of a new process group, so that stop ends its helpers.
session_env() {
  exec setsid env HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data" \
    XDG_STATE_HOME="$work/home/state" XDG_CACHE_HOME="$work/home/cache" XDG_RUNTIME_DIR="$work/home/runtime" \
    XDG_DATA_DIRS="$work/share:/usr/local/share:/usr/share" TAGWRIGHT_CONFIG_DIR="$work/home/config/Tagwright" \
    DISPLAY="$display" QT_QPA_PLATFORM=xcb LANG=C.UTF-8 LC_ALL=C.UTF-8 "$@"
}

# ---- Done: the editor quiet and the screen changed ----
# Into $cpu: the sum of the first schedstat field (ns on a CPU) over every
# thread of the process and of its children.
cpu_ns() {
  local p a kids=() f
  cpu=0
  { read -r -a kids <"/proc/$1/task/$1/children"; } 2>/dev/null
  for p in "$1" "${kids[@]}"; do
    for f in /proc/"$p"/task/*/schedstat; do
      { read -r a _ <"$f"; } 2>/dev/null && cpu=$((cpu + a))
    done
  done
}

# Waits from t0 (microseconds of the wall clock) until the processes of pid
# are done; sets job_s, paint_s (first screen change after t0), hwm_kb (of
# memory_pid, or of pid) and job_status (ok, timeout, died).
#
# A focused editor blinks its caret: about a millisecond of CPU and a
# small rectangle twice a second, for ever. So "no CPU" means below
# busy_share of a core between two polls (real work takes a whole core), and
# a damaged rectangle no larger than a caret is not a change of the screen.
# A caret is a thin bar or, as the program's (half a cell high, or a whole
# cell in overwrite mode, under one character), a block up to two cells
# wide: at most caret_w_px wide and caret_h_px high. Counting its blinks
# would end a job at whichever blink came last before the quiet time ran
# out, up to half a second after the work did.
busy_share=30 # percent
caret_w_px=16
caret_h_px=20
wait_done() {
  local t0=$1 pid=$2 memory_pid=${3:-$2}
  local now before=$1 last_cpu=$t0 prev=-1 cpu seen=0 first=0 last_dmg=0 line ts us width height fields=()
  local deadline=$((t0 + timeout_s * 1000000))
  job_status=ok
  cpu_ns "$pid"
  prev=$cpu
  while :; do
    nap 0.01
    clock
    while IFS= read -r line <&"$damage_fd"; do
      line=$damage_pending$line
      damage_pending=
      [[ $line == "#"* ]] && continue
      # shellcheck disable=SC2206 # numbers only; splitting is the point
      fields=($line)
      ts=${fields[0]} width=${fields[3]:-0} height=${fields[4]:-0}
      [ "$width" -gt $caret_w_px ] || [ "$height" -gt $caret_h_px ] || continue
      us=$((10#${ts/./} + clock_offset_us))
      [ "$us" -ge "$t0" ] || continue
      [ $seen -eq 1 ] || first=$us
      seen=1
      last_dmg=$us
    done
    damage_pending+=$line
    if ! alive "$pid"; then
      job_status=died
      break
    fi
    cpu_ns "$pid"
    # ns of CPU against us of wall time: busy above busy_share percent.
    if [ $((cpu - prev)) -gt $((busy_share * 10 * (now - before))) ]; then
      last_cpu=$now
    fi
    prev=$cpu
    before=$now
    if [ $seen -eq 1 ] && [ $((now - last_cpu)) -ge $quiet_us ]; then
      break
    fi
    if [ "$now" -ge "$deadline" ]; then
      job_status=timeout
      break
    fi
  done
  local end=$last_cpu
  [ "$last_dmg" -gt "$end" ] && end=$last_dmg
  job_s=$(awk -v d=$((end - t0)) 'BEGIN { printf "%.3f", d / 1e6 }')
  paint_s=NA
  [ $seen -eq 1 ] && paint_s=$(awk -v d=$((first - t0)) 'BEGIN { printf "%.3f", d / 1e6 }')
  hwm_kb=NA
  local key value
  while read -r key value _; do
    [ "$key" = VmHWM: ] && hwm_kb=$value
  done <"/proc/$memory_pid/status" 2>/dev/null
  [ "$job_status" = ok ] || job_s=NA
}

record() { # round page editor job [bytes]
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4" "$job_s" "$paint_s" "$hwm_kb" "${5:-NA}" \
    "$job_status" >>"$tsv"
  printf '  %-6s %-6s %-8s %-10s %8s s  first paint %6s s  VmHWM %8s kB  %s\n' "$1" "$2" "$3" "$4" "$job_s" \
    "$paint_s" "$hwm_kb" "$job_status"
}

# ---- Starting each editor ----
# Sets pid (what to watch and end) and memory_pid (whose VmHWM counts).
launch() { # editor file-or-empty page-or-empty log
  local editor=$1 file=$2 page=$3 log=$4
  case $editor in
  ours)
    session_env "$app" ${file:+"$file"} >"$log" 2>&1 &
    pid=$!
    ;;
  vim)
    # The buffer is kept in the page's own encoding, as the program keeps it.
    local encoding=()
    [ -n "$page" ] && encoding=(--cmd "set enc=${vim_enc[$page]} fencs=${vim_enc[$page]} tenc=utf-8")
    session_env xterm -geometry 100x40+0+0 -e vim -u NONE -N "${encoding[@]}" ${file:+"$file"} >"$log" 2>&1 &
    pid=$!
    ;;
  kate)
    session_env kate -n ${page:+--encoding "${kate_enc[$page]}"} ${file:+"$file"} >"$log" 2>&1 &
    pid=$!
    ;;
  bare)
    session_env "$bare_window" >"$log" 2>&1 &
    pid=$!
    ;;
  esac
  started+=("$pid")
  memory_pid=$pid
}

# vim's process, once xterm has started it.
find_vim() {
  local kids=()
  for _ in $(seq 1 200); do
    { read -r -a kids <"/proc/$pid/task/$pid/children"; } 2>/dev/null
    [ ${#kids[@]} -gt 0 ] && { memory_pid=${kids[0]}; return 0; }
    nap 0.01
  done
  memory_pid=$pid
}

# A search --sync for a window that never comes would wait for ever.
xdo() { DISPLAY=$display timeout 20 xdotool "$@" 2>>"$out/logs/xdotool.log"; }

# The editor's main window, focused for the keys that follow.
focus_editor() {
  local win
  win=$(xdo search --sync --onlyvisible --pid "$pid" | head -n 1)
  [ -n "$win" ] || return 1
  xdo windowfocus --sync "$win"
  nap 0.2
}

# Opens the replace-all of <td> ready to start; start_replace starts it with
# one key or click.
prepare_replace() {
  case $1 in
  ours)
    xdo key ctrl+h
    xdo search --sync --onlyvisible --name '^置換$' >/dev/null
    nap 0.3
    xdo type --delay 10 '<td>'
    xdo key alt+r
    xdo type --delay 10 '<td class="x">'
    # Unticks "ask before each replacement" (a mnemonic clicks after 100 ms).
    xdo key alt+p
    nap 0.3
    # The pointer rests on "replace all", the second button of the column at
    # the dialog's right edge; the job starts with the click. Its mnemonic
    # would click only 100 ms after the key, and Return clicks OK.
    # shellcheck disable=SC2034 # all set by the eval, not all used
    local X=0 Y=0 WIDTH=0 HEIGHT=0 SCREEN=0 WINDOW=0
    eval "$(xdo search --onlyvisible --name '^置換$' getwindowgeometry --shell)"
    xdo mousemove $((X + WIDTH - 53)) $((Y + 56))
    nap 0.3
    ;;
  vim)
    xdo type --delay 10 ':%s/<td>/<td class="x">/g'
    nap 0.3
    ;;
  kate)
    xdo key ctrl+r
    nap 1
    xdo type --delay 10 '<td>'
    xdo key Tab
    xdo type --delay 10 '<td class="x">'
    nap 0.3
    ;;
  esac
}

start_replace() {
  case $1 in
  ours) xdo click 1 ;;
  vim) xdo key Return ;;
  # The bar's button by its mnemonic, which clicks 100 ms after the key:
  # little beside Kate's replace-all, and its place on the screen is not
  # known.
  kate) xdo key alt+a ;;
  esac
}

# Whatever the replace-all left on the screen (our summary box) is closed.
after_replace() {
  case $1 in
  ours) xdo key Return; nap 0.5; focus_editor ;;
  esac
}

start_save() {
  case $1 in
  ours | kate) xdo key ctrl+s ;;
  vim) xdo type ':w'; nap 0.2; clock; t0=$now; xdo key Return; return ;;
  esac
}

# ---- One session: open a page, replace-all, save ----
page_session() { # round page editor
  local round=$1 page=$2 editor=$3 t0 log
  local file=$work/files/${page_file[$page]}
  rm -rf "$work/files"
  mkdir -p "$work/files"
  cp "$page_dir/${page_file[$page]}" "$file"
  fresh_home
  start_display
  log=$out/logs/$editor-$page-$round.log
  clock; t0=$now
  launch "$editor" "$file" "$page" "$log"
  [ "$editor" = vim ] && find_vim
  wait_done "$t0" "$pid" "$memory_pid"
  record "$round" "$page" "$editor" open
  if [ "$job_status" = ok ] && focus_editor; then
    prepare_replace "$editor"
    clock; t0=$now
    start_replace "$editor"
    wait_done "$t0" "$pid" "$memory_pid"
    record "$round" "$page" "$editor" replace
    if [ "$job_status" = ok ]; then
      after_replace "$editor"
      clock; t0=$now
      start_save "$editor"
      wait_done "$t0" "$pid" "$memory_pid"
      record "$round" "$page" "$editor" save "$(stat -c %s "$file")"
      if [ "$editor" = ours ] && [ "$job_status" = ok ]; then
        if cmp -s "$file" "$page_dir/expected-${page_file[$page]}"; then
          echo "  replace-all output of $page matches sed's byte for byte"
        else
          echo "  FAIL: replace-all output of $page differs from sed's (kept in $out/mismatch-$page.html)"
          cp "$file" "$out/mismatch-$page.html"
          mismatches=$((mismatches + 1))
        fi
      fi
    fi
  fi
  stop "$pid"
  stop_display
}

# The floor for save: the same bytes written and flushed to the disk.
save_floor() { # round page
  local bytes t0 t1
  bytes=$(stat -c %s "$page_dir/expected-${page_file[$2]}")
  rm -f "$work/floor"
  clock; t0=$now
  dd if="$page_dir/expected-${page_file[$2]}" of="$work/floor" bs=1M conv=fsync status=none
  clock; t1=$now
  rm -f "$work/floor"
  job_s=$(awk -v d=$((t1 - t0)) 'BEGIN { printf "%.3f", d / 1e6 }') paint_s=NA hwm_kb=NA job_status=ok
  record "$1" "$2" floor save "$bytes"
}

# Start-up with no file.
startup_session() { # round editor
  local t0
  fresh_home
  start_display
  clock; t0=$now
  launch "$2" "" "" "$out/logs/$2-startup-$1.log"
  [ "$2" = vim ] && find_vim
  wait_done "$t0" "$pid" "$memory_pid"
  record "$1" none "$2" startup
  stop "$pid"
  stop_display
}

# With no target: one character typed into the middle of line 10 of a page
# of 5 MB lines.
long_session() { # round editor
  local t0 file=$work/files/page-long.html
  rm -rf "$work/files"
  mkdir -p "$work/files"
  cp "$page_dir/page-long.html" "$file"
  fresh_home
  start_display
  clock; t0=$now
  launch "$2" "$file" sjis "$out/logs/$2-long-$1.log"
  [ "$2" = vim ] && find_vim
  wait_done "$t0" "$pid" "$memory_pid"
  record "$1" long "$2" long-open
  if [ "$job_status" = ok ] && focus_editor; then
    go_to_middle_of_line_10 "$2"
    clock; t0=$now
    xdo type x
    wait_done "$t0" "$pid" "$memory_pid"
    record "$1" long "$2" long-type
  fi
  stop "$pid"
  stop_display
}

# Each editor's own search puts the caret after the marker halfway along
# line 10.
go_to_middle_of_line_10() {
  case $1 in
  ours)
    xdo key ctrl+f
    xdo search --sync --onlyvisible --name '^検索$' >/dev/null
    nap 0.3
    xdo type --delay 10 '<!--middle-->'
    xdo key Return
    ;;
  vim)
    xdo type --delay 10 '/<!--middle-->'
    xdo key Return
    nap 1
    xdo key i
    ;;
  kate)
    xdo key ctrl+f
    nap 1
    xdo type --delay 10 '<!--middle-->'
    xdo key Return
    nap 1
    xdo key Escape
    ;;
  esac
  nap 2
  [ "$1" = vim ] || xdo key Right
  # Settled before the key that is timed (an editor that never settles gets
  # half a minute).
  local timeout_s=30 t0
  clock; t0=$now
  wait_done "$t0" "$pid" "$memory_pid"
}

# ---- The rounds, interleaved ----
editors=(ours)
has "$peers" vim && editors+=(vim)
has "$peers" kate && editors+=(kate)
mismatches=0
echo "peers: $rounds rounds of ${editors[*]} on ${pages//,/ }; raw figures in $tsv"
for round in $(seq 1 "$rounds"); do
  echo "round $round"
  if has "$jobs" open; then
    for page in ${pages//,/ }; do
      for editor in "${editors[@]}"; do page_session "$round" "$page" "$editor"; done
      save_floor "$round" "$page"
    done
  fi
  if has "$jobs" startup; then
    for editor in "${editors[@]}" bare; do startup_session "$round" "$editor"; done
  fi
  if has "$jobs" long; then
    for editor in "${editors[@]}"; do long_session "$round" "$editor"; done
  fi
done

# ---- The table and the targets ----
declare -A page_bytes
for page in ${pages//,/ }; do page_bytes[$page]=$(stat -c %s "$page_dir/${page_file[$page]}"); done
sizes=
for page in "${!page_bytes[@]}"; do sizes+="$page=${page_bytes[$page]} "; done

awk -F'\t' -v peers="${editors[*]}" -v sizes="$sizes" -v mismatches="$mismatches" '
function median(list,    n, a, i, j, t) {
  n = split(list, a, " ")
  if (n == 0) return ""
  for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
  return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}
function lo(list,    n, a, i, m) { n = split(list, a, " "); m = a[1]; for (i = 2; i <= n; i++) if (a[i] < m) m = a[i]; return m }
function hi(list,    n, a, i, m) { n = split(list, a, " "); m = a[1]; for (i = 2; i <= n; i++) if (a[i] > m) m = a[i]; return m }
function add(key, value, ok) { if (value != "NA" && value != "") vals[key] = vals[key] " " value; else if (!ok) fails[key]++ }
function med(key) { return median(vals[key]) }
function cell(key, mem,    f) {
  if (vals[key] == "") return fails[key] ? "timeout" : "-"
  f = mem ? "%.0f MiB [%.0f-%.0f]" : "%.3f s [%.3f-%.3f]"
  scale = mem ? 1024 : 1
  return sprintf(f, med(key) / scale, lo(vals[key]) / scale, hi(vals[key]) / scale) (fails[key] ? " (" fails[key] " failed)" : "")
}
function judge(name, ok, figures) {
  printf "%-4s %s: %s\n", ok ? "PASS" : "FAIL", name, figures
  if (!ok) failed++
}
NR > 1 {
  key = $2 SUBSEP $3 SUBSEP $4
  ok = $9 == "ok"
  add(key, $5, ok)
  if ($4 == "open") add($2 SUBSEP $3 SUBSEP "paint", $6, ok)
  if ($3 != "floor") add($2 SUBSEP $3 SUBSEP $4 "-mem", $7, ok)
  if (!($2 in seenPage)) { seenPage[$2] = 1; order[++npages] = $2 }
}
END {
  n = split(sizes, s, " "); for (i = 1; i <= n; i++) { split(s[i], kv, "="); bytes[kv[1]] = kv[2] }
  ne = split(peers, ed, " ")
  printf "\nMedian [min-max] of the rounds; memory is VmHWM (MiB), paint the first screen change after start.\n"
  printf "Floor: dd of the saved bytes with conv=fsync for save, the bare Qt window for start-up.\n"
  for (i = 1; i <= n; i++) { split(s[i], kv, "="); printf "%s page: %d bytes (%.1f MiB)\n", kv[1], kv[2], kv[2] / 1048576 }
  printf "\n%-6s %-12s", "page", "job"
  for (e = 1; e <= ne; e++) printf " %-26s", ed[e]
  printf " %-24s", "floor"
  for (e = 2; e <= ne; e++) printf " ours/%-6s", ed[e]
  printf "\n"
  split("open paint open-mem replace replace-mem save save-mem startup startup-mem long-open long-type", jobs, " ")
  for (p = 1; p <= npages; p++) {
    page = order[p]
    for (j = 1; j in jobs; j++) {
      job = jobs[j]; mem = job ~ /-mem$/
      any = 0
      for (e = 1; e <= ne + 1; e++) { who = e <= ne ? ed[e] : (job ~ /^startup/ ? "bare" : "floor"); if ((page SUBSEP who SUBSEP job) in vals || (page SUBSEP who SUBSEP job) in fails) any = 1 }
      if (!any) continue
      printf "%-6s %-12s", page, job
      for (e = 1; e <= ne; e++) printf " %-26s", cell(page SUBSEP ed[e] SUBSEP job, mem)
      who = job ~ /^startup/ ? "bare" : "floor"
      printf " %-24s", cell(page SUBSEP who SUBSEP job, mem)
      for (e = 2; e <= ne; e++) {
        a = med(page SUBSEP "ours" SUBSEP job); b = med(page SUBSEP ed[e] SUBSEP job)
        printf " %-11s", (a != "" && b != "" && b > 0) ? sprintf("%.3g", a / b) : "-"
      }
      printf "\n"
    }
  }

  printf "\nTargets (medians of this run):\n"
  failed = 0
  base = med("none" SUBSEP "ours" SUBSEP "startup-mem")
  for (p = 1; p <= npages; p++) {
    page = order[p]
    if (!(page in bytes)) continue
    mb = bytes[page] / 1048576
    o = med(page SUBSEP "ours" SUBSEP "open"); v = med(page SUBSEP "vim" SUBSEP "open")
    if (v != "") judge(page ": open <= 0.5 x vim", o != "" && o <= 0.5 * v, sprintf("ours %s s, vim %.3f s, limit %.3f s", o == "" ? "timeout" : sprintf("%.3f", o), v, 0.5 * v))
    f = med(page SUBSEP "ours" SUBSEP "paint")
    judge(page ": first paint <= 0.15 s", f != "" && f <= 0.15, sprintf("ours %s s", f == "" ? "none" : sprintf("%.3f", f)))
    m = med(page SUBSEP "ours" SUBSEP "open-mem") / 1024
    if (base == "") printf "SKIP %s: peak memory after open (the baseline comes from the startup job)\n", page
    else judge(page ": peak memory after open <= 1.25 x file + baseline", m > 0 && m <= 1.25 * mb + base / 1024, sprintf("ours %.0f MiB, file %.0f MiB, baseline %.0f MiB, limit %.0f MiB", m, mb, base / 1024, 1.25 * mb + base / 1024))
    o = med(page SUBSEP "ours" SUBSEP "replace"); v = med(page SUBSEP "vim" SUBSEP "replace")
    if (v != "") judge(page ": replace-all <= 0.25 x vim", o != "" && o <= 0.25 * v, sprintf("ours %s s, vim %.3f s, limit %.3f s", o == "" ? "timeout" : sprintf("%.3f", o), v, 0.25 * v))
    m = med(page SUBSEP "ours" SUBSEP "replace-mem") / 1024
    judge(page ": peak memory after replace-all <= 2.5 x file", m > 0 && m <= 2.5 * mb, sprintf("ours %.0f MiB, limit %.0f MiB; %+.0f MiB against 2.5 x file + baseline (for information)", m, 2.5 * mb, m - 2.5 * mb - base / 1024))
    o = med(page SUBSEP "ours" SUBSEP "save"); fl = med(page SUBSEP "floor" SUBSEP "save")
    judge(page ": save <= write + fsync floor x 1.10 (10% allowed for timing noise)", o != "" && fl != "" && o <= 1.10 * fl, sprintf("ours %s s, floor %.3f s, limit %.3f s", o == "" ? "timeout" : sprintf("%.3f", o), fl, 1.10 * fl))
  }
  o = med("none" SUBSEP "ours" SUBSEP "startup"); b = med("none" SUBSEP "bare" SUBSEP "startup")
  if (b != "") judge("start-up with no file <= bare Qt window", o != "" && o <= b, sprintf("ours %s s, bare window %.3f s", o == "" ? "timeout" : sprintf("%.3f", o), b))
  if (mismatches > 0) { printf "FAIL replace-all output differed from sed'"'"'s in %d round(s)\n", mismatches; failed++ }
  printf "\n%d target(s) failed\n", failed
  exit failed > 0 ? 1 : 0
}' "$tsv"
