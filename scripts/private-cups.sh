#!/usr/bin/env bash
# A CUPS scheduler of the tests' own, with one PDF queue that is its default
# printer, so printing can be checked for real without touching the
# machine's printer set-up.
#
# Everything it uses lives in one folder the caller gives: its configuration
# (written fresh), spool, cache, state, logs, its local socket, and the PDFs
# the queue prints. Nothing outside that folder is written, and the system's
# scheduler (if one runs) is left alone. The scheduler runs in the
# foreground as a child of the caller's shell, which stops it.
#
# The queue is the cups-pdf package's PostScript printer, so a job runs
# through the system's real filters (pdftopdf, then pdftops); only the last
# step differs from cups-pdf: the cups-pdf backend takes its output folder
# from /etc/cups/cups-pdf.conf alone, so a backend written here turns the
# PostScript into a PDF in the private folder, with the Ghostscript call
# cups-pdf makes.
#
# Sourced:
#   . scripts/private-cups.sh
#   private_cups_start DIR [QUEUE]  starts the scheduler under DIR/cups and
#       waits until it answers. DIR is the caller's own (a fresh mktemp -d
#       folder): as root it is opened for lp to pass, so the folders above
#       it must let others pass, as /tmp does. QUEUE (TagwrightPDF unless given) is its
#       default printer; an empty QUEUE makes a scheduler with no printer.
#       Sets PRIVATE_CUPS_SERVER (its socket), PRIVATE_CUPS_SERVERROOT and
#       PRIVATE_CUPS_STATEDIR (its configuration and state folders),
#       PRIVATE_CUPS_OUT (where the queue's PDFs appear), PRIVATE_CUPS_LOG
#       (its error log) and PRIVATE_CUPS_PID. Returns 0 ready; 77 CUPS
#       cannot run here; 1 any other failure (the reason on stderr). Call
#       private_cups_stop in any case.
#   private_cups_run COMMAND [ARG...]  runs a CUPS client (lpstat, the
#       program) against the private scheduler only.
#   private_cups_stop  stops the scheduler this shell started and waits
#       for it; does nothing when none runs.
# Run:
#   scripts/private-cups.sh COMMAND [ARG...]
#       runs COMMAND against a private scheduler with the queue
#       TagwrightPDF, PRIVATE_CUPS_OUT set, in a temporary folder that is
#       removed afterwards; exits with COMMAND's status.
#
# cupsd runs as whoever calls: as root its filters and backends run as lp,
# otherwise everything runs as the calling user. Needs the packages cups,
# printer-driver-cups-pdf (its PPD; Ghostscript) and poppler-utils.

PRIVATE_CUPS_SERVER=
PRIVATE_CUPS_SERVERROOT=
PRIVATE_CUPS_STATEDIR=
PRIVATE_CUPS_OUT=
PRIVATE_CUPS_LOG=
PRIVATE_CUPS_PID=

private_cups_ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
private_cups_system_bin=/usr/lib/cups

private_cups_say() {
  echo "private-cups: $*" >&2
}

# Besides the server, a client takes from the configuration folder its
# client.conf, root's lpoptions and the PPDs it reads straight from disk
# when the server is local, and from the state folder the local
# credentials: all must be the private scheduler's.
private_cups_run() {
  CUPS_SERVER=$PRIVATE_CUPS_SERVER CUPS_SERVERROOT=$PRIVATE_CUPS_SERVERROOT \
    CUPS_STATEDIR=$PRIVATE_CUPS_STATEDIR "$@"
}

# lpstat -r ends with 0 either way; only its words tell.
private_cups_answers() {
  [ "$(private_cups_run lpstat -r 2>/dev/null)" = "scheduler is running" ]
}

private_cups_start() {
  local dir=$1 queue=${2-TagwrightPDF}
  [ -d "$dir" ] || { private_cups_say "no folder $dir"; return 1; }
  dir=$(cd "$dir" && pwd -P)

  local cupsd
  cupsd=$(command -v cupsd || true)
  [ -n "$cupsd" ] || [ ! -x /usr/sbin/cupsd ] || cupsd=/usr/sbin/cupsd
  [ -n "$cupsd" ] || { private_cups_say "CUPS cannot run here: cupsd is not installed (package cups)"; return 77; }
  command -v lpstat >/dev/null \
    || { private_cups_say "CUPS cannot run here: lpstat is not installed (package cups-client)"; return 77; }
  [ -f "$private_cups_ppd" ] || { private_cups_say "$private_cups_ppd is missing (package printer-driver-cups-pdf)"; return 1; }
  command -v gs >/dev/null || { private_cups_say "gs is missing (package ghostscript)"; return 1; }
  # The PostScript must come from pdftocairo: see the queue's options below.
  command -v pdftocairo >/dev/null || { private_cups_say "pdftocairo is missing (package poppler-utils)"; return 1; }

  local base=$dir/cups
  local sock=$base/cups.sock
  # A local socket's path has room for 107 bytes.
  [ ${#sock} -lt 108 ] || { private_cups_say "the socket path is too long for a local socket: $sock"; return 1; }
  mkdir -p "$base"/{etc/ppd,bin/backend,spool/tmp,cache,state,log,out} || return 1

  # As root the scheduler runs filters and backends as lp, which must reach
  # this folder; it sets the modes of its own folders itself.
  local user group system_group
  if [ "$(id -u)" -eq 0 ]; then
    user="lp"
    group="lp"
    system_group=root
    chmod go+x "$dir" "$base" || return 1
    chmod 1777 "$base/out" || return 1
  else
    user=$(id -un)
    group=$(id -gn)
    system_group=$group
  fi

  # The scheduler's programs, except the backends, are the system's.
  local entry
  for entry in "$private_cups_system_bin"/*; do
    [ "$(basename "$entry")" = backend ] && continue
    ln -s "$entry" "$base/bin/$(basename "$entry")" || return 1
  done

  local backend=pdfout
  # The output folder is written into the backend, as its device URI would
  # have to be escaped. A PDF appears under its final name only when whole.
  {
    echo '#!/bin/sh'
    echo '# Writes each job of the private test queue as a PDF into one folder.'
    printf 'out=%q\n' "$base/out"
    cat <<'EOF'
if [ $# -eq 0 ]; then
  echo 'direct pdfout "Unknown" "PDF file in a folder"'
  exit 0
fi
if [ $# -lt 5 ] || [ $# -gt 6 ]; then
  echo "ERROR: usage: pdfout job user title copies options [file]" >&2
  exit 1
fi
input=${6:--}
part="$out/job-$1.part"
if gs -q -dCompatibilityLevel=1.4 -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite \
  -sOutputFile="$part" -dAutoRotatePages=/PageByPage -dAutoFilterColorImages=false \
  -dColorImageFilter=/FlateEncode -dPDFSETTINGS=/prepress -c -f "$input" >&2; then
  mv "$part" "$out/job-$1.pdf" && exit 0
fi
echo "ERROR: Ghostscript could not make a PDF of job $1" >&2
rm -f "$part"
exit 1
EOF
  } >"$base/bin/backend/$backend" || return 1
  chmod 0755 "$base/bin/backend/$backend" || return 1

  cat >"$base/etc/cups-files.conf" <<EOF
ServerRoot $base/etc
ServerBin $base/bin
RequestRoot $base/spool
TempDir $base/spool/tmp
CacheDir $base/cache
StateDir $base/state
ServerKeychain $base/etc/ssl
CreateSelfSignedCerts no
AccessLog $base/log/access_log
ErrorLog $base/log/error_log
PageLog $base/log/page_log
Printcap $base/state/printcap
FileDevice No
User $user
Group $group
SystemGroup $system_group
LogFileGroup $group
EOF

  # Only the socket: no network port, no sharing, no announcing. Whoever
  # can reach the socket may do anything, as it lies in the caller's folder.
  cat >"$base/etc/cupsd.conf" <<EOF
Listen $sock
LogLevel debug
MaxLogSize 0
Browsing No
BrowseLocalProtocols none
DefaultShared No
WebInterface No
DefaultPolicy default
<Policy default>
  JobPrivateAccess all
  JobPrivateValues none
  SubscriptionPrivateAccess all
  SubscriptionPrivateValues none
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF

  : >"$base/etc/printers.conf" || return 1
  if [ -n "$queue" ]; then
    # The scheduler turns the program's PDF into PostScript for the queue.
    # Ghostscript, the usual converter, keeps the glyphs but drops which
    # characters they are; pdftocairo keeps both, so the text of the PDF
    # that comes out can be read and checked.
    cp "$private_cups_ppd" "$base/etc/ppd/$queue.ppd" || return 1
    cat >"$base/etc/printers.conf" <<EOF
<DefaultPrinter $queue>
Info $queue
MakeModel Generic CUPS-PDF Printer (w/ options)
DeviceURI $backend:/
State Idle
Accepting Yes
Shared No
JobSheets none none
OpPolicy default
ErrorPolicy abort-job
Option pdftops-renderer pdftocairo
</DefaultPrinter>
EOF
  fi

  "$cupsd" -t -c "$base/etc/cupsd.conf" -s "$base/etc/cups-files.conf" >"$base/log/config_test" 2>&1 \
    || { private_cups_say "cupsd rejects the configuration: $(cat "$base/log/config_test")"; return 1; }

  PRIVATE_CUPS_SERVER=$sock
  PRIVATE_CUPS_SERVERROOT=$base/etc
  PRIVATE_CUPS_STATEDIR=$base/state
  PRIVATE_CUPS_OUT=$base/out
  PRIVATE_CUPS_LOG=$base/log/error_log
  # Kept off the system bus: its job and printer signals there would reach
  # the printer applets of whoever is logged in.
  DBUS_SYSTEM_BUS_ADDRESS=unix:path=$base/no-system-bus \
    "$cupsd" -f -c "$base/etc/cupsd.conf" -s "$base/etc/cups-files.conf" </dev/null >"$base/log/cupsd.out" 2>&1 &
  PRIVATE_CUPS_PID=$!

  local _
  for _ in $(seq 1 300); do
    private_cups_answers && break
    kill -0 "$PRIVATE_CUPS_PID" 2>/dev/null || break
    sleep 0.1
  done
  if ! private_cups_answers; then
    private_cups_say "cupsd does not answer on $sock; its output and log:"
    tail -n 20 "$base/log/cupsd.out" "$PRIVATE_CUPS_LOG" >&2 2>/dev/null
    return 1
  fi
  [ -n "$queue" ] || return 0
  # A queue that starts stopped or rejecting would swallow the job.
  local state
  state=$(private_cups_run lpstat -p "$queue" -a "$queue" 2>&1)
  if ! grep -q "^printer $queue is idle" <<<"$state" || ! grep -q "^$queue accepting requests" <<<"$state"; then
    private_cups_say "the queue $queue is not ready: $state"
    return 1
  fi
  return 0
}

private_cups_stop() {
  [ -n "$PRIVATE_CUPS_PID" ] || return 0
  kill -TERM "$PRIVATE_CUPS_PID" 2>/dev/null
  # It ends its jobs first; one it cannot end must not hold the caller.
  local _
  for _ in $(seq 1 100); do
    kill -0 "$PRIVATE_CUPS_PID" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$PRIVATE_CUPS_PID" 2>/dev/null
  wait "$PRIVATE_CUPS_PID" 2>/dev/null
  PRIVATE_CUPS_PID=
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -uo pipefail
  [ $# -ge 1 ] || { echo "usage: $0 COMMAND [ARG...]" >&2; exit 1; }
  private_cups_work=$(mktemp -d)
  trap 'private_cups_stop; rm -rf "$private_cups_work"' EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  private_cups_start "$private_cups_work" || exit $?
  rc=0
  PRIVATE_CUPS_OUT=$PRIVATE_CUPS_OUT private_cups_run "$@" || rc=$?
  exit $rc
fi
