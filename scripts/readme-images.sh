#!/usr/bin/env bash
# Makes the README's pictures in docs/images from a build: kivdesign on the
# example report as the window test shows it on the X server
# (kivdesign-sales.png), the first page that report prints (sales-1.png),
# and the steps of a report made from nothing in the designer with the first
# page kivform prints of it (nothing-*.png, by that window test).
# Usage: scripts/readme-images.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp/runtime-$(id -u)}; mkdir -p "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

"$root/scripts/xvfb-start.sh"
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp:print_suppressions=0}
# the program on the example form, run and shot by its window test
KIV_SCREEN=1 KIV_TEST_TMP="$tmp" "$build/tests/test_screen_kdes" --gtest_filter='KivdesignProgram.*' >/dev/null
cp "$tmp/screens/kivdesign-program.png" "$root/docs/images/kivdesign-sales.png"

# a report made from nothing, step by step, by its window test
KIV_SCREEN=1 KIV_TEST_TMP="$tmp" "$build/tests/test_screen_nothing" >/dev/null
for step in nothing-1-new nothing-2-dataset nothing-sql-dialog nothing-4-bandmanager nothing-5-data \
            nothing-6-group nothing-7-labels nothing-8-page1; do
  cp "$tmp/screens/$step.png" "$root/docs/images/$step.png"
done

# the first page the example prints
QT_QPA_PLATFORM=offscreen "$build/examples/salesreport" --database "$tmp/sales.db" --make-database 3000 \
  --out "$tmp/sales.kiv" >/dev/null
QT_QPA_PLATFORM=offscreen "$build/apps/kiv" render "$tmp/sales.kiv" --out "$tmp" --pages 1-1 >/dev/null
cp "$tmp/sales-1.png" "$root/docs/images/sales-1.png"
echo "docs/images/kivdesign-sales.png, docs/images/sales-1.png and docs/images/nothing-*.png written"
