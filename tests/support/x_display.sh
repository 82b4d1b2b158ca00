# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the tests that drive real windows: start_display starts a virtual X display of
# their own, exports DISPLAY and leaves Xvfb's pid in $xvfb for their cleanup. Xvfb picks a free
# number itself and writes it once it listens, so two tests never race for one.
start_display() {
  local fifo n
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  xvfb=$!
  read -r -t 30 n <"$fifo" || n=
  rm -f "$fifo"
  if [ -z "$n" ]; then
    echo "Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$n"
}
