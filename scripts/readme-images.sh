#!/usr/bin/env bash
# Makes the README's pictures in docs/images from a build: kivdesign on the
# example report as the window test shows it on the X server
# (kivdesign-sales.png), and the first page that report prints (sales-1.png).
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

# the first page the example prints
QT_QPA_PLATFORM=offscreen "$build/examples/salesreport" --database "$tmp/sales.db" --make-database 3000 \
  --out "$tmp/sales.kiv" >/dev/null
QT_QPA_PLATFORM=offscreen "$build/apps/kiv" render "$tmp/sales.kiv" --out "$tmp" --pages 1-1 >/dev/null
cp "$tmp/sales-1.png" "$root/docs/images/sales-1.png"
echo "docs/images/kivdesign-sales.png and docs/images/sales-1.png written"
