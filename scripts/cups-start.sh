#!/usr/bin/env bash
# Makes sure a CUPS scheduler runs and a PDF queue ("KivPDF", cups-pdf) exists.
set -euo pipefail
if ! lpstat -r 2>/dev/null | grep -q "is running"; then
  mkdir -p /run/cups
  (cupsd -f >/dev/null 2>&1 &) 
  for _ in $(seq 1 50); do
    lpstat -r 2>/dev/null | grep -q "is running" && break
    sleep 0.2
  done
fi
if ! lpstat -p KivPDF >/dev/null 2>&1; then
  ppd=$(lpinfo -m 2>/dev/null | awk '/CUPS-PDF/ {print $1; exit}')
  lpadmin -p KivPDF -v cups-pdf:/ -E ${ppd:+-m "$ppd"}
fi
lpstat -p KivPDF >/dev/null
