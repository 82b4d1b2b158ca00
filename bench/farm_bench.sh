#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The cost of rendering in strips on this machine against one render of the same image: the
# local engine with 2 strips, GNU parallel over ssh to two loopback hosts, a Slurm job array;
# then each engine's fixed cost, from a render of one block row. As root (sshd and Slurm of its
# own on loopback). Prints figures; never fails a build.
# Usage: farm_bench.sh BUILD_DIR SCENES_DIR
set -uo pipefail
build=$1
scenes=$2
if [ "$(id -u)" != 0 ]; then
  echo "farm_bench: needs root for its sshd and Slurm; skipped"
  exit 0
fi
root=$(mktemp -d /tmp/lumari-farm-bench.XXXXXX)
cleanup() {
  [ -f "$root/ssh/sshd.pid" ] && kill "$(cat "$root/ssh/sshd.pid")" 2>/dev/null
  bash "$(dirname "$0")/../tests/farm/slurm_cluster.sh" stop "$root/slurm"
  rm -rf "$root"
}
trap cleanup EXIT
export XDG_CACHE_HOME=$root/cache TMPDIR=$root/tmp
mkdir -p "$root/scene" "$root/ssh" "$root/slurm" "$TMPDIR"
cp "$scenes"/* "$root/scene/"

(cd "$root/ssh" && ssh-keygen -q -t ed25519 -N '' -f hostkey && ssh-keygen -q -t ed25519 -N '' -f userkey &&
  cp userkey.pub authorized_keys && mkdir -p /run/sshd)
port=$((30000 + RANDOM % 20000))
/usr/sbin/sshd -D -p "$port" -o ListenAddress=127.0.0.1 -h "$root/ssh/hostkey" \
  -o AuthorizedKeysFile="$root/ssh/authorized_keys" -o PermitRootLogin=prohibit-password -o StrictModes=no \
  -o PidFile="$root/ssh/sshd.pid" -E "$root/ssh/sshd.log" &
for host in 127.0.0.1 localhost; do
  echo "1/ssh -p $port -i $root/ssh/userkey -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o BatchMode=yes root@$host"
done >"$root/ssh/hosts"
bash "$(dirname "$0")/../tests/farm/slurm_cluster.sh" start "$root/slurm" || exit 0
export SLURM_CONF=$root/slurm/slurm.conf
sleep 0.5

# Median seconds of three runs of the runner with these words.
median() {
  local times=()
  for _ in 1 2 3; do
    local start end
    start=$(date +%s.%N)
    "$build/bin/povrun" "$@" >/dev/null 2>&1 || echo "  (a run failed: $*)" >&2
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc)")
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n 2p
}

line=("+I$root/scene/ball.pov" "+O$root/scene/out.tga" -V +A0.0 -J +R3)
printf '%-44s %10s %10s\n' "" "1280x960" "32 rows"
for engine in none local parallel slurm; do
  case $engine in
    none) farm=() ;;
    local) farm=(--farm=local --strips=2) ;;
    parallel) farm=(--farm=parallel --strips=2 "--hosts=$root/ssh/hosts") ;;
    slurm) farm=(--farm=slurm --strips=2) ;;
  esac
  big=$(median "${farm[@]}" "${line[@]}" +W1280 +H960)
  small=$(median "${farm[@]}" "${line[@]}" +W1280 +H32)
  printf '%-44s %9.2fs %9.2fs\n' "${engine/none/one render}${farm:+ (2 strips)}" "$big" "$small"
done
