#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program in a virtual X display, read over the accessibility bus by atspi_read.py.
# Usage: atspi_test.sh BUILD_DIR
set -euo pipefail
# shellcheck source=../support/x_display.sh
. "$(dirname "$0")/../support/x_display.sh"
build=$1
here=$(cd "$(dirname "$0")" && pwd)

root=$(mktemp -d /tmp/lumari-atspi.XXXXXX)
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$root"
}
trap cleanup EXIT
export HOME=$root XDG_CONFIG_HOME=$root/config XDG_CACHE_HOME=$root/cache XDG_RUNTIME_DIR=$root/run
mkdir -p "$XDG_CONFIG_HOME/lumari" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# Not a first run, so that the main window opens alone.
printf '[Lumari]\r\nSYMTABSIZE=1000\r\nINFILE=scene.pov\r\n' >"$XDG_CONFIG_HOME/lumari/LUMARI.INI"
start_display

# One session bus and accessibility bus for this test alone; not exec'd, so that the display and
# the folder are cleaned up after it.
dbus-run-session -- bash -c '
  set -euo pipefail
  /usr/libexec/at-spi-bus-launcher --launch-immediately &
  launcher=$!
  for _ in $(seq 50); do dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
      org.a11y.Bus.GetAddress >/dev/null 2>&1 && break; sleep 0.1; done
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb "$1/bin/lumari" /C &
  lumari=$!
  status=0
  /usr/bin/python3 "$2/atspi_read.py" || status=$?
  kill "$lumari" "$launcher" 2>/dev/null || true
  wait "$lumari" 2>/dev/null || true
  exit $status
' atspi "$build" "$here"
