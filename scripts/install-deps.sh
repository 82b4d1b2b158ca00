#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages that building, running and testing Lumari need,
# and only when one of them is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build python3 clang libclang-rt-14-dev
  libgtest-dev libgmock-dev
  qt6-base-dev libgl-dev fonts-dejavu-core fonts-wine
  povray povray-includes fonts-povray xterm xvfb xdotool x11-utils x11-xserver-utils man-db dpkg-dev gzip
  desktop-file-utils appstream lintian
  parallel rsync openssh-client openssh-server slurm-wlm munge
)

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
