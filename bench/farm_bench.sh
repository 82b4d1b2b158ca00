#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The farm against its floors, side by side in one run, medians of 3 interleaved rounds:
# - --farm=ssh over two loopback hosts against one render plus one login to every host
#   (GNU parallel --nonall true), and the ssh logins a render costs, from sshd's log;
# - --farm=slurm on a one-node cluster against one render plus one sbatch --wait of an empty
#   job array.
# Then farm_model: the measured strip costs of an uneven sample scene, and the time on 2 to 32
# hosts with equal strips and with the queue. As root (sshd and Slurm of its own on loopback).
# Prints figures; never fails a build.
# Usage: farm_bench.sh BUILD_DIR SCENES_DIR
set -uo pipefail
build=$1
scenes=$2
here=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" != 0 ]; then
  echo "farm_bench: needs root for its sshd and Slurm; skipped"
  exit 0
fi
root=$(mktemp -d /tmp/lumari-farm-bench.XXXXXX)
sshd_pid=
cleanup() {
  [ -n "$sshd_pid" ] && kill "$sshd_pid" 2>/dev/null && wait "$sshd_pid" 2>/dev/null
  bash "$here/../tests/farm/slurm_cluster.sh" stop "$root/slurm"
  rm -rf "$root"
}
trap cleanup EXIT
export XDG_CACHE_HOME=$root/cache TMPDIR=$root/tmp
mkdir -p "$root/scene" "$root/ssh" "$root/slurm" "$TMPDIR"
cp "$scenes"/* "$root/scene/"

(cd "$root/ssh" && ssh-keygen -q -t ed25519 -N '' -f hostkey && ssh-keygen -q -t ed25519 -N '' -f userkey &&
  cp userkey.pub authorized_keys && mkdir -p /run/sshd)
# A port the kernel gives out as free.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
/usr/sbin/sshd -D -p "$port" -o ListenAddress=127.0.0.1 -h "$root/ssh/hostkey" \
  -o AuthorizedKeysFile="$root/ssh/authorized_keys" -o PermitRootLogin=prohibit-password -o StrictModes=no \
  -o PidFile=none -E "$root/ssh/sshd.log" &
sshd_pid=$!
for host in 127.0.0.1 localhost; do
  echo "1/ssh -p $port -i $root/ssh/userkey -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null root@$host"
done >"$root/ssh/hosts"
bash "$here/../tests/farm/slurm_cluster.sh" start "$root/slurm" >/dev/null || exit 0
export SLURM_CONF=$root/slurm/slurm.conf
for _ in $(seq 50); do (echo >/dev/tcp/127.0.0.1/"$port") 2>/dev/null && break; sleep 0.1; done

# Seconds that a command takes.
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || echo "  (failed: $*)" >&2
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}
median() { printf '%s\n' "$@" | sort -n | sed -n 2p; }
logins() { grep -c "Accepted publickey" "$root/ssh/sshd.log"; }

# 640 x 64 with anti-aliasing: two block rows, two strips.
line=("+I$root/scene/ball.pov" "+O$root/scene/out.tga" +W640 +H64 +A0.3 -V)
one=() farm=() floor=() slurm=() sfloor=() logged=()
for _ in 1 2 3; do
  one+=("$(seconds "$build/bin/povrun" "${line[@]}")")
  before=$(logins)
  farm+=("$(seconds "$build/bin/povrun" --farm=ssh --strips=2 "--hosts=$root/ssh/hosts" "${line[@]}")")
  logged+=($(($(logins) - before)))
  floor+=("$(seconds parallel --will-cite --sshloginfile "$root/ssh/hosts" --nonall true)")
  slurm+=("$(seconds "$build/bin/povrun" --farm=slurm --strips=2 "${line[@]}")")
  sfloor+=("$(seconds sbatch --wait --array=0-1 --output=/dev/null --wrap true)")
done
t1=$(median "${one[@]}")
tp=$(median "${farm[@]}")
tl=$(median "${floor[@]}")
ts=$(median "${slurm[@]}")
tb=$(median "${sfloor[@]}")
printf '640x64 +A0.3, 2 strips, medians of 3 interleaved rounds\n'
printf '%-58s %8.2f s\n' "one render" "$t1"
printf '%-58s %8.2f s\n' "--farm=ssh, two loopback hosts" "$tp"
printf '%-58s %8.2f s\n' "  its floor: one render + one login a host (--nonall true)" "$(echo "$t1 + $tl" | bc)"
printf '%-58s %8.2f   (goal <= 1.5)\n' "  ratio" "$(echo "$tp / ($t1 + $tl)" | bc -l)"
printf '%-58s %8s   (goal <= 2)\n' "  ssh logins a host for one render (sshd's log)" \
  "$(echo "scale=1; $(median "${logged[@]}") / 2" | bc)"
printf '%-58s %8.2f s\n' "--farm=slurm, one node" "$ts"
printf '%-58s %8.2f s\n' "  its floor: one render + sbatch --wait of an empty array" "$(echo "$t1 + $tb" | bc)"
printf '%-58s %8.2f\n' "  ratio" "$(echo "$ts / ($t1 + $tb)" | bc -l)"
printf '%-58s %8.2f s / %.2f s\n' "fixed cost of the engine (farm - one render): ssh / Slurm" \
  "$(echo "$tp - $t1" | bc)" "$(echo "$ts - $t1" | bc)"
echo
"$build/bin/farm_model" /usr/share/povray-3.7/scenes/advanced/chess2.pov 320 240 24 \
  "over ssh=$(echo "$tp - $t1" | bc)" "Slurm=$(echo "$ts - $t1" | bc)"
