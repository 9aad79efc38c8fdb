#!/usr/bin/env bash
# The test container's run: TRELVOX.OCX registered into a Wine prefix of its own whose graphics
# driver is x11, on a private virtual display (Xvfb), where the container program sites it
# through ATL and reads the screen. Writes the container's picture to BUILD_DIR/container.png.
# Usage: container.sh BUILD_DIR OCX PROGRAM [GTEST ARGS...]
# TRELVOX_CONTAINER_DISPLAY: the display number (default 71).
set -uo pipefail
dir="$(cd "$1" && pwd)"
ocx="$2"
program="$3"
shift 3
here="$(cd "$(dirname "$0")/../.." && pwd)"
export TRELVOX_WINE_PREFIX=wineprefix-display TRELVOX_WINE_GRAPHICS=x11
source "$here/scripts/wine-env"
"$here/scripts/wine-prefix" "$dir" >/dev/null || { echo "FAIL: cannot make $WINEPREFIX" >&2; exit 1; }
if ! command -v Xvfb >/dev/null; then
  echo "container: Xvfb is missing; installing it (apt-get install xvfb)" >&2
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  apt=($sudo env DEBIAN_FRONTEND=noninteractive apt-get -o "DPkg::Lock::Timeout=${TRELVOX_APT_LOCK_TIMEOUT:-600}")
  "${apt[@]}" install -y --no-install-recommends xvfb xauth >/dev/null ||
    { "${apt[@]}" update -qq >/dev/null && "${apt[@]}" install -y --no-install-recommends xvfb xauth >/dev/null; }
  command -v Xvfb >/dev/null || {
    echo "FAIL: Xvfb is not installed and apt-get could not install it: the container test cannot run" >&2
    echo "FAIL: install it (apt-get install xvfb, or scripts/setup --windows) and run again" >&2
    exit 1
  }
fi

number="${TRELVOX_CONTAINER_DISPLAY:-71}"
# (A lock left by a server that is gone is stale: Xvfb takes the display over.)
lock="/tmp/.X${number}-lock"
if [[ -e "$lock" ]] && kill -0 "$(tr -dc 0-9 <"$lock" 2>/dev/null || echo 0)" 2>/dev/null; then
  echo "FAIL: display :$number is taken ($lock); set TRELVOX_CONTAINER_DISPLAY" >&2
  exit 1
fi
Xvfb ":$number" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
win="Z:${ocx//\//\\}"
cleanup() {
  timeout -k 5 60 "$wine_system" regsvr32 /s /u "$win" >/dev/null 2>&1
  timeout 30 wineserver -k 2>/dev/null
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
}
trap cleanup EXIT
# Ready once the display's lock names this server and its socket is there.
ready=0
for _ in $(seq 150); do
  kill -0 "$xvfb" 2>/dev/null || { echo "FAIL: Xvfb could not start on :$number" >&2; exit 1; }
  if [[ "$(tr -dc 0-9 <"$lock" 2>/dev/null)" == "$xvfb" && -S "/tmp/.X11-unix/X$number" ]]; then
    ready=1
    break
  fi
  sleep 0.1
done
[[ $ready -eq 1 ]] || { echo "FAIL: Xvfb did not get ready on :$number within 15 s" >&2; exit 1; }
export DISPLAY=":$number"

# Windows that Wine frames itself (no window manager runs on the display).
timeout -k 5 60 "$wine_system" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
timeout -k 5 60 "$wine_system" regsvr32 /s "$win" || { echo "FAIL: regsvr32 /s exited with $?" >&2; exit 1; }
picture="$dir/container.png"
rm -f "$picture"
TRELVOX_CONTAINER_PICTURE="$(timeout 30 winepath -w "$picture" 2>/dev/null)" \
  timeout -k 10 240 wine "$program" "$@"
status=$?
# (A run of some of the cases, given gtest arguments, may write none.)
[[ $status -eq 0 && $# -eq 0 && ! -s "$picture" ]] && { echo "FAIL: the container wrote no picture ($picture)" >&2; status=1; }
exit $status
