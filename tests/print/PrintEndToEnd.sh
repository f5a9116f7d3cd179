#!/usr/bin/env bash
# Prints through the program's print command onto a real CUPS queue.
#
#   PrintEndToEnd.sh PROGRAM QUEUE_SCRIPT
#     A two-page Shift-JIS text printed with pages 2 to 2 must come out of
#     the cups-pdf queue as a PDF of exactly one page holding page 2's words
#     and not page 1's.
#   PrintEndToEnd.sh --no-printer PROGRAM QUEUE_SCRIPT
#     With no printer listed (CUPS_SERVER points where nothing listens) the
#     program must report "プリンタが登録されていません" and print nothing,
#     not even on the real queue when there is one.
#
# PROGRAM is tw_print_to_queue, QUEUE_SCRIPT scripts/cups-pdf-queue.sh.
# Exit codes: 0 passed; 77 skipped, CUPS cannot run here; 1 failed.
set -uo pipefail

mode=print
if [ "${1:-}" = "--no-printer" ]; then
  mode=no-printer
  shift
fi
[ $# -eq 2 ] || { echo "usage: $0 [--no-printer] PROGRAM QUEUE_SCRIPT" >&2; exit 1; }
program=$1
queue_script=$2
queue=${TW_CUPS_QUEUE:-TagwrightPDF}
export TW_CUPS_QUEUE=$queue
no_printer_text="プリンタが登録されていません"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The queue's output folder, or nothing when CUPS cannot run here.
out_dir=
setup_queue() {
  local rc=0
  out_dir=$(env -u CUPS_SERVER bash "$queue_script" | tail -n 1) || rc=$?
  if [ $rc -eq 77 ]; then
    out_dir=
    return 77
  fi
  [ $rc -eq 0 ] || fail "$queue_script failed ($rc)"
  [ -n "$out_dir" ] && [ -d "$out_dir" ] || fail "$queue_script named no output folder ('$out_dir')"
  # Only the PDFs of this run may be looked at.
  find "$out_dir" -maxdepth 1 -type f -name '*.pdf' -delete
}

jobs_on_queue() {
  env -u CUPS_SERVER lpstat -W all -o "$queue" 2>/dev/null | wc -l
}

pdfs() {
  find "$out_dir" -maxdepth 1 -type f -name '*.pdf' | sort
}

if [ "$mode" = no-printer ]; then
  real_queue=yes
  setup_queue || real_queue=no
  [ "$real_queue" = yes ] && jobs_before=$(jobs_on_queue)

  # A socket path where no scheduler listens: the system lists no printer.
  rc=0
  CUPS_SERVER="$work/no-cupsd.sock" "$program" --printer "$queue" >"$work/stdout" 2>"$work/stderr" || rc=$?
  cat "$work/stdout"
  [ $rc -eq 3 ] || { cat "$work/stderr" >&2; fail "the program ended with $rc, expected 3 (an error reported)"; }
  grep -qxF "error: $no_printer_text" "$work/stdout" || fail "the error \"$no_printer_text\" was not reported"
  [ "$(grep -c '^error: ' "$work/stdout")" -eq 1 ] || fail "more than one error was reported"
  ! grep -q '^sent: ' "$work/stdout" || fail "pages were sent to a printer"

  if [ "$real_queue" = yes ]; then
    # Give a job that should not exist the time to show up.
    sleep 3
    [ "$(jobs_on_queue)" -eq "$jobs_before" ] || fail "a job reached the queue $queue"
    [ -z "$(pdfs)" ] || fail "a PDF came out: $(pdfs)"
  else
    echo "note: CUPS cannot run here; only the error was checked"
  fi
  echo "PASS: no printer reported as \"$no_printer_text\", nothing printed"
  exit 0
fi

setup_queue
rc=$?
if [ $rc -eq 77 ]; then
  echo "SKIP: CUPS cannot run in this environment (see above)"
  exit 77
fi
command -v pdfinfo >/dev/null && command -v pdftotext >/dev/null || fail "pdfinfo and pdftotext are needed (package poppler-utils)"

rc=0
env -u CUPS_SERVER "$program" --printer "$queue" >"$work/stdout" 2>"$work/stderr" || rc=$?
cat "$work/stdout"
[ $rc -eq 0 ] || { cat "$work/stderr" >&2; fail "the program ended with $rc"; }
grep -qxF "sent: 2-2" "$work/stdout" || fail "the program did not send pages 2 to 2"
page1_word=$(sed -n 's/^page 1 word: //p' "$work/stdout")
page2_word=$(sed -n 's/^page 2 word: //p' "$work/stdout")
[ -n "$page1_word" ] && [ -n "$page2_word" ] || fail "the program named no words for the pages"

# The job is done when the queue holds no unfinished job and the PDF reads.
pdf=
for _ in $(seq 1 120); do
  if [ -z "$(env -u CUPS_SERVER lpstat -o "$queue" 2>/dev/null)" ]; then
    pdf=$(pdfs | head -n 1)
    [ -n "$pdf" ] && pdfinfo "$pdf" >/dev/null 2>&1 && break
    pdf=
  fi
  sleep 0.5
done
if [ -z "$pdf" ]; then
  echo "--- jobs:" >&2
  env -u CUPS_SERVER lpstat -W all -o "$queue" >&2
  echo "--- cups-pdf log:" >&2
  tail -n 20 /var/log/cups/cups-pdf-"$queue"_log /var/log/cups/error_log 2>/dev/null >&2
  fail "no PDF came out in $out_dir within 60 s"
fi
[ "$(pdfs | wc -l)" -eq 1 ] || fail "more than one PDF came out: $(pdfs)"

pages=$(pdfinfo "$pdf" | sed -n 's/^Pages:[[:space:]]*//p')
[ "$pages" = 1 ] || fail "the PDF has ${pages:-no} pages, expected 1"
text=$(pdftotext -enc UTF-8 "$pdf" -) || fail "pdftotext cannot read $pdf"
printf -- '--- PDF text:\n%s\n---\n' "$text"
grep -qF "$page2_word" <<<"$text" || fail "the PDF lacks page 2's word $page2_word"
! grep -qF "$page1_word" <<<"$text" || fail "the PDF holds page 1's word $page1_word"
echo "PASS: one page holding page 2's text came out of $queue"
