#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# From the real window in a virtual X display: "&Render!" with "Allow abort with keypress" ticked,
# a key in the render's xterm stops it; "&Render!" again with "Continue an aborted partial image"
# ticked finishes it, and the image is the one an uninterrupted render gives.
# Usage: abort_continue_test.sh BUILD_DIR SCENES_DIR
set -euo pipefail
# shellcheck source=../support/x_display.sh
. "$(dirname "$0")/../support/x_display.sh"
build=$1
scenes=$2

root=$(mktemp -d /tmp/lumari-abort.XXXXXX)
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  pkill -KILL -f "$root" 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  echo "--- render log:" >&2
  cat "$root/cache/lumari/render.log" >&2 2>/dev/null || true
  exit 1
}
export HOME=$root XDG_CONFIG_HOME=$root/config XDG_CACHE_HOME=$root/cache TMPDIR=$root/tmp
mkdir -p "$XDG_CONFIG_HOME/lumari" "$TMPDIR" "$root/work"
cp "$scenes"/* "$root/work/"
log=$XDG_CACHE_HOME/lumari/render.log
image=$root/work/ball.tga

# A render of a few seconds, so that there is time for a key.
size='+W1024 +H768 +A0.0 -J +R3'
printf '[Lumari]\r\nSYMTABSIZE=1000\r\nINFILE=%s\r\nOUTFILE=%s\r\nIMAGESIZE=Custom\r\nISWIDTH=1024\r\nISHEIGHT=768\r\nAAACTIVE=1\r\nAATOLORENCE=0.0\r\nAAUSEJITTER=0\r\nALLOWABORT=1\r\nCONTINUE=0\r\n' \
  "$root/work/ball.pov" "$image" >"$XDG_CONFIG_HOME/lumari/LUMARI.INI"
# shellcheck disable=SC2086
"$build/bin/povrun" "+I$root/work/ball.pov" "+O$root/work/whole.tga" $size >/dev/null || fail "the whole render"
rm -f "$log"

start_display

"$build/bin/lumari" >"$root/lumari.log" 2>&1 &
lumari=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Lumari$' | head -1) || fail "the Lumari window did not appear"
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers alt+r

terminal=$(timeout 20 xdotool search --sync --onlyvisible --class xterm | head -1) || fail "no xterm for the render"
for _ in $(seq 300); do grep -q 'povrun: [3-9]0% of the rows' "$log" 2>/dev/null && break; sleep 0.1; done
grep -q 'povrun: [3-9]0% of the rows' "$log" || fail "no progress in the log"
xdotool windowfocus --sync "$terminal"
xdotool key --clearmodifiers q
for _ in $(seq 200); do grep -q 'stopped by a key after' "$log" && break; sleep 0.1; done
grep -q 'stopped by a key after' "$log" || fail "the key did not stop the render"
[ -e "$image" ] && fail "a stopped render wrote an image"
pgrep -f "$TMPDIR" >/dev/null && fail "POV-Ray still runs after the key"
xdotool windowkill "$terminal"

xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers alt+c
xdotool key --clearmodifiers alt+r
for _ in $(seq 600); do [ -e "$image" ] && break; sleep 0.1; done
[ -e "$image" ] || fail "the continued render wrote no image"
grep -q -- ' +C' "$log" || fail "the second render was not a continue"
grep -q 'there is no stopped render' "$log" && fail "the continue found no state"
cmp -s "$image" "$root/work/whole.tga" || fail "the continued image differs from the whole render"

xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers alt+x
for _ in $(seq 100); do kill -0 "$lumari" 2>/dev/null || break; sleep 0.1; done
grep -q 'CONTINUE=1' "$XDG_CONFIG_HOME/lumari/LUMARI.INI" || fail "the ticked box was not saved"
echo "1 passed, 0 failed"
