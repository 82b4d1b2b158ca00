#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Scenes and option sets from the desktop, on a virtual X display with a window manager: the real
# program given a scene or a set on its command line, and a scene dropped on its window by another
# program, as a file manager drops it. What the window took is read from LUMARI.INI after Exit.
# Usage: desktop_test.sh BUILD_DIR
set -euo pipefail
# shellcheck source=../support/x_display.sh
. "$(dirname "$0")/../support/x_display.sh"
build=$1

root=$(mktemp -d /tmp/lumari-desktop.XXXXXX)
xvfb= wm= lumari= source=
cleanup() {
  for pid in $source $lumari $wm $xvfb; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$root"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

start_display
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || fail "the window manager did not start"

config=$root/config
scenes="$root/my scenes"
mkdir -p "$config/lumari" "$scenes"
echo 'sphere { 0, 1 pigment { rgb 1 } }' >"$scenes/chess.pov"
printf '[Lumari]\r\nIMAGESIZE=320x200\r\nAAACTIVE=1\r\n' >"$scenes/draft.ini"

# Starts Lumari with the words given, from the folder of the scenes, with a fresh LUMARI.INI.
start() {
  printf '[Lumari]\r\nSYMTABSIZE=1000\r\nINFILE=before.pov\r\n' >"$config/lumari/LUMARI.INI"
  (cd "$scenes" && exec env XDG_CONFIG_HOME="$config" XDG_CACHE_HOME="$root/cache" "$build/bin/lumari" "$@") \
    >"$root/lumari.log" 2>&1 &
  lumari=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Lumari$' | head -1) ||
    fail "the Lumari window did not appear for: $*"
}
# Ends Lumari with Exit, which saves what the window holds.
finish() {
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
  xdotool key --clearmodifiers alt+x
  for _ in $(seq 100); do kill -0 "$lumari" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$lumari" 2>/dev/null && fail "Lumari did not end on Exit!"
  lumari=
}
saved() { tr -d '\r' <"$config/lumari/LUMARI.INI" | sed -n "s/^$1=//p"; }

# A scene by its name in the current folder: the field holds its full path, blanks and all.
start chess.pov
finish
[ "$(saved INFILE)" = "$scenes/chess.pov" ] || fail "lumari chess.pov: the scene field held '$(saved INFILE)'"

# A set and /C: the set's values in the window, and /C keeps its meaning.
start /C draft.ini
xdotool windowactivate --sync "$window" 2>/dev/null || true
xdotool key --clearmodifiers alt+r
confirm=$(timeout 10 xdotool search --sync --onlyvisible --name '^LUMARI POV-Ray Command Line - Length = ' | head -1) ||
  fail "/C beside a set: no confirmation before the render"
xdotool windowactivate --sync "$confirm" 2>/dev/null || true
xdotool key --clearmodifiers Escape
for _ in $(seq 50); do xdotool search --onlyvisible --name '^LUMARI POV-Ray Command Line' >/dev/null || break; sleep 0.1; done
finish
[ "$(saved IMAGESIZE)" = 320x200 ] || fail "lumari /C draft.ini: image size $(saved IMAGESIZE)"
[ "$(saved AAACTIVE)" = 1 ] || fail "lumari /C draft.ini: anti-aliasing $(saved AAACTIVE)"
[ "$(saved INFILE)" = "" ] || fail "lumari /C draft.ini: a set without a scene leaves the field empty, not '$(saved INFILE)'"

# A drop from another program: pressed in its window, dragged over Lumari's, let go there.
start
"$build/bin/drag_source" "$scenes/chess.pov" &
source=$!
drag=$(timeout 20 xdotool search --sync --onlyvisible --name '^drag-source$' | head -1) || fail "no drag source"
eval "$(xdotool getwindowgeometry --shell "$window")"
lx=$((X + WIDTH / 2)) ly=$((Y + HEIGHT / 2))
eval "$(xdotool getwindowgeometry --shell "$drag")"
xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) mousedown 1
for step in 1 2 3 4 5 6 7 8; do
  xdotool mousemove --sync $((X + WIDTH / 2 + (lx - X - WIDTH / 2) * step / 8)) $((Y + HEIGHT / 2 + (ly - Y - HEIGHT / 2) * step / 8))
  sleep 0.05
done
xdotool mouseup 1
status=0
for _ in $(seq 100); do kill -0 "$source" 2>/dev/null || break; sleep 0.1; done
wait "$source" || status=$?
source=
[ "$status" = 0 ] || fail "the drop was not taken (the drag source ended with $status)"
finish
[ "$(saved INFILE)" = "$scenes/chess.pov" ] || fail "a dropped scene: the scene field held '$(saved INFILE)'"
echo "1 passed, 0 failed"
