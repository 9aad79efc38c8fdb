#!/usr/bin/env bash
# The test container's run: TRELVOX.OCX registered into a Wine prefix of its own whose graphics
# driver is x11, on a private virtual display (Xvfb; display.sh), where the container program
# sites it through ATL and reads the screen. Writes the container's picture to
# BUILD_DIR/container.png.
# Usage: container.sh BUILD_DIR OCX PROGRAM [GTEST ARGS...]
# TRELVOX_CONTAINER_DISPLAY: the display number (default 71).
set -uo pipefail
dir="$(cd "$1" && pwd)"
ocx="$2"
program="$3"
shift 3
here="$(cd "$(dirname "$0")/../.." && pwd)"
source "$here/tests/container/display.sh"
win="Z:${ocx//\//\\}"
cleanup() {
  timeout -k 5 60 "$wine_system" regsvr32 /s /u "$win" >/dev/null 2>&1
  display_stop
}
trap cleanup EXIT
display_start "${TRELVOX_CONTAINER_DISPLAY:-71}" || exit 1

timeout -k 5 60 "$wine_system" regsvr32 /s "$win" || { echo "FAIL: regsvr32 /s exited with $?" >&2; exit 1; }
picture="$dir/container.png"
rm -f "$picture"
TRELVOX_CONTAINER_PICTURE="$(timeout 30 winepath -w "$picture" 2>/dev/null)" \
  timeout -k 10 240 wine "$program" "$@"
status=$?
# (A run of some of the cases, given gtest arguments, may write none.)
[[ $status -eq 0 && $# -eq 0 && ! -s "$picture" ]] && { echo "FAIL: the container wrote no picture ($picture)" >&2; status=1; }
exit $status
