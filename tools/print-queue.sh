#!/bin/bash
# Adds ("add") or removes ("remove") the PDF queue of the session's CUPS scheduler
# (tools/print-session.sh): the default queue "KavrelPDF" writes each job to $KAVREL_PRINT_OUTPUT.
set -euo pipefail
case "$1" in
  add)
    # lpadmin warns that printer drivers are deprecated.
    lpadmin -p KavrelPDF -v "file://$KAVREL_PRINT_OUTPUT" -P /usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd \
      -o PageSize=Letter -E 2>&1 | { grep -v deprecated >&2 || true; }
    lpadmin -d KavrelPDF
    ;;
  remove) lpadmin -x KavrelPDF ;;
esac
