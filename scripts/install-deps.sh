#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages that building and running Lumari need, and with --test also
# those its tests and benchmarks need (among them servers that only the tests start: sshd, Slurm;
# and POV-Ray's sample scenes, which a benchmark renders), and only
# when one of them is missing.
# Usage: install-deps.sh [--test]
set -euo pipefail

packages=(
  build-essential cmake ninja-build python3 libgtest-dev libgmock-dev
  qt6-base-dev libgl-dev fonts-dejavu-core fonts-wine
  povray povray-includes fonts-povray xterm man-db dpkg-dev gzip strace
)
if [ "${1:-}" = --test ]; then
  packages+=(
    clang libclang-rt-14-dev
    xvfb xdotool x11-utils at-spi2-core python3-pyatspi dbus x11-xserver-utils desktop-file-utils appstream lintian openbox stress-ng
    parallel openssh-client openssh-server slurm-wlm munge povray-examples
  )
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
