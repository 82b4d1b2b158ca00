#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Two copies of the real program under a real window manager in a virtual X display: the
# program names no place of its own for the main window, and each copy opens where the window
# manager puts it (openbox, told to place new windows under the pointer), not on top of the other.
# Usage: placement_test.sh BUILD_DIR
set -euo pipefail
# shellcheck source=../support/x_display.sh
. "$(dirname "$0")/../support/x_display.sh"
build=$1

root=$(mktemp -d /tmp/lumari-place.XXXXXX)
xvfb=
wm=
copies=()
cleanup() {
  for pid in "${copies[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -n "$wm" ] && kill "$wm" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$root"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
export HOME=$root XDG_CONFIG_HOME=$root/config XDG_CACHE_HOME=$root/cache
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
mkdir -p "$XDG_CONFIG_HOME/lumari"
printf '[Lumari]\r\nSYMTABSIZE=1000\r\n' >"$XDG_CONFIG_HOME/lumari/LUMARI.INI"
start_display

cat >"$root/rc.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <placement><policy>UnderMouse</policy></placement>
</openbox_config>
XML
openbox --config-file "$root/rc.xml" >"$root/openbox.log" 2>&1 &
wm=$!
for _ in $(seq 200); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || fail "openbox did not start"

windows=()
for copy in 1 2; do
  xdotool mousemove $((copy * 300)) $((copy * 200))
  "$build/bin/lumari" 2>"$root/err$copy" &
  copies+=($!)
  # Each copy's window once it is shown, before the next copy starts.
  window=
  for _ in $(seq 200); do
    window=$(xdotool search --all --onlyvisible --pid "${copies[-1]}" --name '^Lumari$' 2>/dev/null | head -1) && break
    sleep 0.1
  done
  [ -n "$window" ] || fail "copy $copy: no window"
  windows+=("$window")
done

places=()
for window in "${windows[@]}"; do
  hints=$(xprop -id "$window" WM_NORMAL_HINTS)
  if grep -q 'specified location' <<<"$hints"; then fail "the program names a place: $hints"; fi
  places+=("$(xwininfo -id "$window" | awk '/Absolute upper-left/ {printf "%s ", $4}')")
done
echo "first at ${places[0]}, second at ${places[1]}"
[ "${places[0]}" != "${places[1]}" ] || fail "both copies at ${places[0]}"
echo "1 passed, 0 failed"
