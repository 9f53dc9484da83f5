#!/usr/bin/env bash
# Makes sure an X server (Xvfb) runs on display ${KIV_DISPLAY:-:99} for the
# tests that drive real windows; prints nothing when one already answers.
set -euo pipefail
display=${KIV_DISPLAY:-:99}
num=${display#:}
if [ -e "/tmp/.X11-unix/X$num" ] && xdpyinfo -display "$display" >/dev/null 2>&1; then
  exit 0
fi
rm -f "/tmp/.X$num-lock" "/tmp/.X11-unix/X$num"
(Xvfb "$display" -screen 0 1600x1200x24 -dpi 96 -nolisten tcp >/dev/null 2>&1 &)
for _ in $(seq 1 100); do
  xdpyinfo -display "$display" >/dev/null 2>&1 && exit 0
  sleep 0.1
done
echo "Xvfb did not start on $display" >&2
exit 1
