#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real lumari program: a display that cannot be opened gives a reason and status 1; the
# command tail is Lumari's own, none of it Qt's; Exit under a file-size limit says why the
# options were not saved instead of dying of SIGXFSZ, and the file stays as it was.
# Usage: start_and_exit_test.sh BUILD_DIR
set -euo pipefail
# shellcheck source=../support/x_display.sh
. "$(dirname "$0")/../support/x_display.sh"
build=$1

root=$(mktemp -d /tmp/lumari-start.XXXXXX)
xvfb=
lumari=
cleanup() {
  [ -n "$lumari" ] && kill -KILL "$lumari" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$root"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  cat "$root/err" >&2 2>/dev/null || true
  exit 1
}
export HOME=$root XDG_CONFIG_HOME=$root/config XDG_CACHE_HOME=$root/cache
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
ini=$XDG_CONFIG_HOME/lumari/LUMARI.INI
mkdir -p "$XDG_CONFIG_HOME/lumari" "$root/bin"
# Lumari alone in a folder of its own: no POV.PIF beside it, so "&Render!" fails with code 2.
cp "$build/bin/lumari" "$root/bin/lumari"
printf '[Lumari]\r\nSYMTABSIZE=1000\r\nINFILE=scene.pov\r\n' >"$ini"

# A display that names no server.
for n in $(seq 141 199); do [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break; done
status=0
DISPLAY=":$n" "$root/bin/lumari" 2>"$root/err" || status=$?
[ "$status" = 1 ] || fail "status $status with a display that cannot be opened"
grep -q "could not open the graphical display \":$n\"" "$root/err" || fail "no reason given"
grep -q 'Reinstalling' "$root/err" && fail "Qt's own advice reached the user"

start_display

# Runs lumari with ARGS, presses "&Render!" and prints the caption of the box that comes up.
box_after_render() {
  "$root/bin/lumari" "$@" 2>"$root/err" &
  lumari=$!
  local window box
  window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Lumari$' | head -1) || fail "the Lumari window did not appear"
  xdotool windowfocus --sync "$window"
  xdotool key --clearmodifiers alt+r
  box=$(timeout 20 xdotool search --sync --onlyvisible --name '^(Error|LUMARI POV-Ray Command Line.*)$' | head -1) ||
    fail "no box after Render!"
  xdotool getwindowname "$box"
  kill -KILL "$lumari"
  wait "$lumari" 2>/dev/null || true
  lumari=
}
caption=$(box_after_render /C)
[[ $caption == "LUMARI POV-Ray Command Line - Length = "* ]] || fail "/C alone: $caption"
for tail in "-reverse /C" "-style fusion /C" "-platform xcb /C"; do
  # shellcheck disable=SC2086
  caption=$(box_after_render $tail)
  [ "$caption" = "Error" ] || fail "'$tail' turned the preview on: $caption"
done

# Exit with a file-size limit below the settings file's size.
{
  printf '[Lumari]\r\nSYMTABSIZE=1000\r\nINFILE=scene.pov\r\n'
  for _ in $(seq 300); do printf '; a comment of the user, kept in the file as it is\r\n'; done
} >"$ini"
cp "$ini" "$root/before.ini"
prlimit --fsize=8192 "$root/bin/lumari" 2>"$root/err" &
lumari=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Lumari$' | head -1) || fail "the Lumari window did not appear"
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers alt+x
box=
for _ in $(seq 200); do
  box=$(xdotool search --onlyvisible --name '^Lumari$' | grep -v "^$window\$" | head -1) && break
  kill -0 "$lumari" 2>/dev/null || break
  sleep 0.1
done
[ -n "$box" ] || fail "no message after a save that could not land"
xdotool windowfocus --sync "$box"
xdotool key --clearmodifiers Return
for _ in $(seq 200); do kill -0 "$lumari" 2>/dev/null || break; sleep 0.1; done
kill -0 "$lumari" 2>/dev/null && fail "Lumari did not end after the message"
status=0
wait "$lumari" || status=$?
lumari=
[ "$status" = 0 ] || fail "Lumari ended with status $status"
cmp -s "$ini" "$root/before.ini" || fail "the settings file changed"
echo "1 passed, 0 failed"
