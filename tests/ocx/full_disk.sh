#!/usr/bin/env bash
# The OCX's full-disk case under Wine: a small tmpfs of its own in the build folder, which the
# case fills and then makes the temporary directory for the peak file. Skipped (exit 77) where
# this machine does not let us mount one.
# Usage: full_disk.sh BUILD_DIR TEST_OCX
set -uo pipefail
dir="$(cd "$1" && pwd)"
test_ocx="$2"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
source "$root/scripts/wine-env"
[[ -f "$WINEPREFIX/.trelvox-ready" ]] || "$root/scripts/wine-prefix" "$dir" >/dev/null
disk="$(mktemp -d "$dir/full-disk.XXXXXX")"
if ! timeout 10 mount -t tmpfs -o size=256k,mode=0700 trelvox-full-disk "$disk" 2>/dev/null; then
  rmdir "$disk"
  echo "full_disk: no small file system can be mounted here: skipped"
  exit 77
fi
trap 'umount "$disk" 2>/dev/null; rmdir "$disk"' EXIT
TRELVOX_FULL_DISK_DIR="$disk" timeout -k 10 300 wine "$test_ocx" \
  --gtest_filter='OcxFileChanges.AFullDiskForThePeakFileFailsTheLoadAndKeepsTheState' \
  2>&1 | tr -d '\r' | tee "$disk.log"
status=${PIPESTATUS[0]}
if grep -q "\[  SKIPPED \]" "$disk.log"; then rm -f "$disk.log"; echo "full_disk: the case skipped itself"; exit 1; fi
rm -f "$disk.log"
exit "$status"
