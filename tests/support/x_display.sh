# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the tests that drive real windows: start_display starts a virtual X display of
# their own on a free number, exports DISPLAY and leaves Xvfb's pid in $xvfb for their cleanup.
start_display() {
  local n
  for n in $(seq 90 140); do [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break; done
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  export DISPLAY=":$n"
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
}
