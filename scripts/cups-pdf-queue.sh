#!/usr/bin/env bash
# Makes sure CUPS runs with a cups-pdf queue that is the default printer, so
# the print tests have a real queue to print on. Safe to run again: a running
# scheduler, an existing queue and a configured output folder are kept.
#
# Needs root (the CI container runs as root, without systemd) and the packages
# cups, printer-driver-cups-pdf and poppler-utils.
#
# The last line printed is the folder where cups-pdf writes its PDFs.
#
# Exit codes: 0 ready; 77 CUPS cannot run here (not installed, or not root
# while the scheduler is down); 1 any other failure.
set -euo pipefail

queue=${TW_CUPS_QUEUE:-TagwrightPDF}
out_dir=${TW_CUPS_PDF_OUT:-/var/spool/cups-pdf/tagwright}
conf=/etc/cups/cups-pdf.conf
ppd_name=lsb/usr/cups-pdf/CUPS-PDF_opt.ppd

# This script sets up the local scheduler, whatever the caller points at.
unset CUPS_SERVER

cannot_run() {
  echo "cups-pdf-queue: CUPS cannot run here: $*" >&2
  exit 77
}
fail() {
  echo "cups-pdf-queue: $*" >&2
  exit 1
}

command -v cupsd >/dev/null || cannot_run "cupsd is not installed (package cups)"
command -v lpstat >/dev/null || cannot_run "lpstat is not installed (package cups-client)"

# lpstat -r ends with 0 either way; only its words tell.
scheduler_up() {
  [ "$(lpstat -r 2>/dev/null)" = "scheduler is running" ]
}

if ! scheduler_up; then
  [ "$(id -u)" -eq 0 ] || cannot_run "the scheduler is not running and only root can start it"
  mkdir -p /run/cups
  # Without systemd cupsd forks into the background itself.
  cupsd || cannot_run "cupsd would not start"
  for _ in $(seq 1 50); do
    scheduler_up && break
    sleep 0.2
  done
  scheduler_up || cannot_run "cupsd started but does not answer on its socket"
fi

[ -f "$conf" ] || fail "$conf is missing (package printer-driver-cups-pdf)"
[ -x /usr/lib/cups/backend/cups-pdf ] || [ -f /usr/lib/cups/backend/cups-pdf ] \
  || fail "the cups-pdf backend is missing (package printer-driver-cups-pdf)"

# One fixed folder for every user's jobs, named or anonymous. The backend
# reads its configuration for each job, so the scheduler need not restart.
set_conf() {
  local key=$1 value=$2
  if grep -qE "^${key}[[:space:]]+${value}\$" "$conf"; then
    return
  fi
  [ -w "$conf" ] || fail "cannot write $conf to set $key (run as root)"
  if grep -qE "^${key}[[:space:]]" "$conf"; then
    sed -i -E "s|^${key}[[:space:]].*|${key} ${value}|" "$conf"
  else
    printf '%s %s\n' "$key" "$value" >>"$conf"
  fi
}
set_conf Out "$out_dir"
set_conf AnonDirName "$out_dir"
if [ ! -d "$out_dir" ]; then
  mkdir -p "$out_dir" || fail "cannot create $out_dir"
  chmod 0755 "$out_dir"
fi

if ! lpstat -p "$queue" >/dev/null 2>&1; then
  lpinfo -m 2>/dev/null | grep -q "^${ppd_name} " \
    || fail "CUPS offers no driver $ppd_name; lpinfo -m lists: $(lpinfo -m 2>/dev/null | grep -i pdf | tr '\n' ';')"
  lpadmin -p "$queue" -E -v cups-pdf:/ -m "$ppd_name" || fail "lpadmin could not create the queue $queue"
fi
# The scheduler turns the program's PDF into PostScript for cups-pdf, which
# makes a PDF of it again. Ghostscript, the usual converter, keeps the glyphs
# but drops which characters they are; pdftocairo keeps both, so the text of
# the PDF that comes out can be read and checked.
command -v pdftocairo >/dev/null || fail "pdftocairo is missing (package poppler-utils)"
lpadmin -p "$queue" -o pdftops-renderer-default=pdftocairo || fail "cannot set the converter of $queue"
# A queue left stopped or rejecting by an earlier failed job would swallow
# the next one.
cupsenable "$queue" || fail "cannot enable the queue $queue"
cupsaccept "$queue" || fail "cannot make the queue $queue accept jobs"
if [ "$(lpstat -d 2>/dev/null | sed -n 's/^system default destination: //p')" != "$queue" ]; then
  lpadmin -d "$queue" || fail "cannot make $queue the default printer"
fi

echo "$out_dir"
