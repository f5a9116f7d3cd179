#!/usr/bin/env bash
# Prints through the program's print command onto a real CUPS queue of the
# test's own: a private scheduler (scripts/private-cups.sh) with its
# configuration, spool, logs and socket in the test's temporary folder, so
# the machine's printers and CUPS configuration stay as they were.
#
#   PrintEndToEnd.sh PROGRAM CUPS_SCRIPT
#     A two-page Shift-JIS text printed with pages 2 to 2 must come out of
#     the private PDF queue as a PDF of exactly one page holding page 2's
#     words and not page 1's.
#   PrintEndToEnd.sh --no-printer PROGRAM CUPS_SCRIPT
#     With no printer listed the program must report
#     "プリンタが登録されていません" and print nothing: once where no
#     scheduler listens (CUPS_SERVER names a socket nobody serves) and, when
#     CUPS can run here, once against a private scheduler with no printer.
#
# PROGRAM is tw_print_to_queue, CUPS_SCRIPT scripts/private-cups.sh.
# Exit codes: 0 passed; 77 skipped, CUPS cannot run here; 1 failed.
set -uo pipefail

mode=print
if [ "${1:-}" = "--no-printer" ]; then
  mode=no-printer
  shift
fi
[ $# -eq 2 ] || { echo "usage: $0 [--no-printer] PROGRAM CUPS_SCRIPT" >&2; exit 1; }
program=$1
cups_script=$2
queue=TagwrightPDF
no_printer_text="プリンタが登録されていません"

# shellcheck source=scripts/private-cups.sh
. "$cups_script" || { echo "FAIL: cannot read $cups_script" >&2; exit 1; }

work=$(mktemp -d)
# The scheduler is this shell's child: stopped and waited for however the
# test ends, before its folder goes.
trap 'private_cups_stop; rm -rf "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {
  echo "FAIL: $*" >&2
  if [ -n "$PRIVATE_CUPS_LOG" ] && [ -f "$PRIVATE_CUPS_LOG" ]; then
    echo "--- scheduler log:" >&2
    grep -E '^[EW] |\[Job ' "$PRIVATE_CUPS_LOG" | tail -n 40 >&2
  fi
  exit 1
}

# The machine's printing set-up as far as this test could spoil it: the
# system scheduler's configuration and the stored default printers (root's
# lpoptions lies in /etc/cups, a user's in ~/.cups). Names, sizes and times
# need no right to read the files.
machine_cups_state() {
  local f
  for f in /etc/cups/printers.conf /etc/cups/classes.conf /etc/cups/lpoptions /etc/cups/cupsd.conf \
    /etc/cups/cups-files.conf /etc/cups/cups-pdf.conf "${HOME:-/nonexistent}/.cups/lpoptions" /etc/cups/ppd/*; do
    stat -c '%n %s %y' "$f" 2>/dev/null || echo "$f absent"
  done
}
machine_before=$(machine_cups_state)

# Called before passing, with the scheduler stopped, so that whatever it
# writes last is seen too.
check_machine_untouched() {
  private_cups_stop
  local after
  after=$(machine_cups_state)
  [ "$after" = "$machine_before" ] \
    || fail "the machine's printing set-up changed:"$'\n'"$(diff <(echo "$machine_before") <(echo "$after"))"
}

# The program's own runtime folder, and the printer it is given and no
# other: a user's LPDEST would win over the PRINTER that --printer sets.
mkdir -m 0700 "$work/runtime" "$work/tmp" || fail "cannot make folders in $work"
export XDG_RUNTIME_DIR=$work/runtime
unset LPDEST PRINTER

# Runs the program through the given command prefix, which picks the CUPS
# server; its temporary files stay in the test's folder.
run_program() {
  rc=0
  "$@" env TMPDIR="$work/tmp" "$program" --printer "$queue" >"$work/stdout" 2>"$work/stderr" || rc=$?
  cat "$work/stdout"
}

pdfs() {
  find "$PRIVATE_CUPS_OUT" -maxdepth 1 -type f -name '*.pdf' | sort
}

# LABEL CLIENT...: the program run through CLIENT reports that no printer
# is listed, and sends nothing.
check_no_printer() {
  echo "--- $1"
  shift
  run_program "$@"
  [ $rc -eq 3 ] || { cat "$work/stderr" >&2; fail "the program ended with $rc, expected 3 (an error reported)"; }
  grep -qxF "error: $no_printer_text" "$work/stdout" || fail "the error \"$no_printer_text\" was not reported"
  [ "$(grep -c '^error: ' "$work/stdout")" -eq 1 ] || fail "more than one error was reported"
  ! grep -q '^sent: ' "$work/stdout" || fail "pages were sent to a printer"
}

if [ "$mode" = no-printer ]; then
  start_rc=0
  private_cups_start "$work" "" || start_rc=$?
  [ $start_rc -eq 0 ] || [ $start_rc -eq 77 ] || fail "the private scheduler did not start ($start_rc)"

  # Both ways a user meets it: a socket where no scheduler listens (with
  # nothing configured beside it), and a scheduler that lists no printer.
  mkdir "$work/nowhere" || fail "cannot make $work/nowhere"
  check_no_printer "no scheduler" \
    env CUPS_SERVER="$work/nowhere/cups.sock" CUPS_SERVERROOT="$work/nowhere" CUPS_STATEDIR="$work/nowhere"
  if [ $start_rc -eq 0 ]; then
    check_no_printer "a scheduler with no printer" private_cups_run
  else
    echo "note: CUPS cannot run here; only the scheduler that is not there was tried"
  fi
  check_machine_untouched
  echo "PASS: no printer reported as \"$no_printer_text\", nothing printed"
  exit 0
fi

start_rc=0
private_cups_start "$work" "$queue" || start_rc=$?
if [ $start_rc -eq 77 ]; then
  echo "SKIP: CUPS cannot run in this environment (see above)"
  exit 77
fi
[ $start_rc -eq 0 ] || fail "the private scheduler did not start ($start_rc)"
command -v pdfinfo >/dev/null && command -v pdftotext >/dev/null || fail "pdfinfo and pdftotext are needed (package poppler-utils)"

run_program private_cups_run
[ $rc -eq 0 ] || { cat "$work/stderr" >&2; fail "the program ended with $rc"; }
grep -qxF "sent: 2-2" "$work/stdout" || fail "the program did not send pages 2 to 2"
page1_word=$(sed -n 's/^page 1 word: //p' "$work/stdout")
page2_word=$(sed -n 's/^page 2 word: //p' "$work/stdout")
[ -n "$page1_word" ] && [ -n "$page2_word" ] || fail "the program named no words for the pages"

# The job is done when the queue holds no unfinished job and the PDF reads.
pdf=
for _ in $(seq 1 120); do
  if [ -z "$(private_cups_run lpstat -o "$queue" 2>/dev/null)" ]; then
    pdf=$(pdfs | head -n 1)
    [ -n "$pdf" ] && pdfinfo "$pdf" >/dev/null 2>&1 && break
    pdf=
  fi
  sleep 0.5
done
if [ -z "$pdf" ]; then
  echo "--- jobs:" >&2
  private_cups_run lpstat -W all -l -o "$queue" >&2
  fail "no PDF came out in $PRIVATE_CUPS_OUT within 60 s"
fi
[ "$(pdfs | wc -l)" -eq 1 ] || fail "more than one PDF came out: $(pdfs)"

pages=$(pdfinfo "$pdf" | sed -n 's/^Pages:[[:space:]]*//p')
[ "$pages" = 1 ] || fail "the PDF has ${pages:-no} pages, expected 1"
text=$(pdftotext -enc UTF-8 "$pdf" -) || fail "pdftotext cannot read $pdf"
printf -- '--- PDF text:\n%s\n---\n' "$text"
grep -qF "$page2_word" <<<"$text" || fail "the PDF lacks page 2's word $page2_word"
! grep -qF "$page1_word" <<<"$text" || fail "the PDF holds page 1's word $page1_word"
check_machine_untouched
echo "PASS: one page holding page 2's text came out of the private queue $queue"
