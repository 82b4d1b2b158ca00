#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package into a temporary folder and asks Debian's own checker about it:
# no error, no warning.
# Usage: lintian_test.sh BUILD_DIR
set -euo pipefail
build=$1
if ! command -v lintian >/dev/null; then
  echo "SKIP: lintian is not installed (scripts/install-deps.sh installs it)"
  exit 77
fi
out=$(mktemp -d /tmp/lumari-package.XXXXXX)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
deb=$(ls "$out"/lumari_*.deb)
# Root may run it here: the warning about that is lintian's own, not the package's.
report=$(lintian --tag-display-limit 0 --fail-on error,warning "$deb" 2>&1 | grep -v 'running with root privileges' || true)
if [ -n "$report" ]; then
  echo "FAIL: lintian says:"
  echo "$report"
  exit 1
fi
echo "1 passed, 0 failed"
