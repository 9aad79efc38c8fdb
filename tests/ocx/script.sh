#!/usr/bin/env bash
# Wine's VBScript drives the registered TRELVOX.OCX (drive.vbs) on a generated 10-second wave
# file; its printed lines must be drive.expected's (cscript exits 0 even when a script fails).
# The module is unregistered again at the end.
# Usage: script.sh BUILD_DIR OCX
set -uo pipefail
dir="$(cd "$1" && pwd)"
ocx="$2"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
source "$root/scripts/wine-env"
[[ -f "$WINEPREFIX/.trelvox-ready" ]] || "$root/scripts/wine-prefix" "$dir" >/dev/null
winpath() { local p="Z:$1"; printf '%s' "${p//\//\\}"; }
work="$(mktemp -d)"
w() { timeout -k 5 120 "$wine_system" "$@" 2>/dev/null; }
trap 'w regsvr32 /s /u "$(winpath "$ocx")"; rm -rf "$work"' EXIT

# 10 s of silence, stereo, 16-bit, 44,100 Hz: the canonical 44-byte header, then the frames.
le32() { local v=$1; printf "\\x$(printf %02x $((v & 255)))\\x$(printf %02x $(((v >> 8) & 255)))\\x$(printf %02x $(((v >> 16) & 255)))\\x$(printf %02x $(((v >> 24) & 255)))"; }
data=$((441000 * 4))
{ printf RIFF; le32 $((36 + data)); printf 'WAVEfmt '; le32 16; printf '\x01\x00\x02\x00'; le32 44100
  le32 176400; printf '\x04\x00\x10\x00'; printf data; le32 $data; head -c $data /dev/zero; } >"$work/ten.wav"

w regsvr32 /s "$(winpath "$ocx")" || { echo "FAIL: regsvr32 /s exited with $?" >&2; exit 1; }
w cscript //nologo "$(winpath "$here/drive.vbs")" "$(winpath "$work/ten.wav")" "$(winpath "$work/missing.wav")" |
  tr -d '\r' >"$work/out.txt"
if ! diff -u "$here/drive.expected" "$work/out.txt" >&2; then
  echo "FAIL: the script's lines differ from drive.expected (above: - expected, + printed)" >&2
  exit 1
fi
echo "script: every line as expected"
