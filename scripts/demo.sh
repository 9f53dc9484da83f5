#!/usr/bin/env bash
# Sets everything up, builds, and runs the main job: writes its output to out/.
set -euo pipefail
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp/runtime-$(id -u)}; mkdir -p "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
root=$(cd "$(dirname "$0")/.." && pwd)
# only what the library needs (scripts/packages.txt); no tests
"$root/scripts/setup.sh" "$root/build" -DKIV_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
mkdir -p "$root/out"
"$root/build/apps/kivdemo" --out "$root/out" "$@"
# the sample's pages as pictures, and printed to the built-in PDF-file printer
"$root/build/apps/kiv" render "$root/out/sample.kiv" --out "$root/out"
"$root/build/apps/kiv" print "$root/out/sample.kiv" --printer "KivReporter PDF" --output "$root/out/sample.pdf"
# the first real report: orders by region over the sample SQLite database
"$root/build/examples/salesreport" --database "$root/out/sales.db" --make-database 3000 \
  --out "$root/out/sales.kiv" --pdf "$root/out/sales.pdf"
# the same report as an RTF document
"$root/build/examples/salesreport" --database "$root/out/sales.db" --rtf "$root/out/sales.rtf"
"$root/build/apps/kiv" render "$root/out/sales.kiv" --out "$root/out" --pages 1-1
