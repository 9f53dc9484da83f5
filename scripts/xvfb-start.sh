#!/usr/bin/env bash
# Makes sure an X server (Xvfb) runs on display ${KIV_DISPLAY:-:99} for the
# tests that drive real windows, with a window manager (openbox) managing
# its windows as on a person's desktop; prints nothing when both already run.
set -euo pipefail
display=${KIV_DISPLAY:-:99}
num=${display#:}

# True when a window manager announces itself on the display (its check
# window is set on the root window).
managed() {
  xprop -display "$display" -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}

if ! { [ -e "/tmp/.X11-unix/X$num" ] && xdpyinfo -display "$display" >/dev/null 2>&1; }; then
  rm -f "/tmp/.X$num-lock" "/tmp/.X11-unix/X$num"
  (Xvfb "$display" -screen 0 1600x1200x24 -dpi 96 -nolisten tcp >/dev/null 2>&1 &)
  up=
  for _ in $(seq 1 100); do
    if xdpyinfo -display "$display" >/dev/null 2>&1; then up=1; break; fi
    sleep 0.1
  done
  if [ -z "$up" ]; then
    echo "Xvfb did not start on $display" >&2
    exit 1
  fi
fi

managed && exit 0
(DISPLAY=$display setsid openbox >/dev/null 2>&1 &)
for _ in $(seq 1 100); do
  managed && exit 0
  sleep 0.1
done
echo "openbox did not start on $display" >&2
exit 1
