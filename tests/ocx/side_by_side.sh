#!/usr/bin/env bash
# Both modules registered at once in one prefix (one of its own): the 64-bit TRELVOX.OCX by the
# 64-bit regsvr32 into the 64-bit view, the 32-bit one by the 32-bit regsvr32 (syswow64) into
# the 32-bit view. A client of each bitness (sxs_client) creates the control, says which module
# it loaded, sets and reads a property, loads a wave file and hears the events. Then each order of
# removal: with one module unregistered the other one still serves its clients, and once both
# are, the class registry (both views) is exactly what it was before.
# Usage: side_by_side.sh BUILD_DIR OCX64 CLIENT64 OCX32 CLIENT32
set -uo pipefail
dir="$(cd "$1" && pwd)"
ocx64="$2" client64="$3" ocx32="$4" client32="$5"
here="$(cd "$(dirname "$0")/../.." && pwd)"
export TRELVOX_WINE_PREFIX=wineprefix-sxs
source "$here/scripts/wine-env"
for f in "$ocx64" "$client64" "$ocx32" "$client32"; do
  [[ -f "$f" ]] || { echo "FAIL: no $f (scripts/build-windows builds the 32-bit build first)" >&2; exit 1; }
done
"$here/scripts/wine-prefix" "$dir" >/dev/null || { echo "FAIL: cannot make $WINEPREFIX" >&2; exit 1; }
winpath() { local p="Z:$1"; printf '%s' "${p//\//\\}"; }
w64() { timeout -k 5 60 "$TRELVOX_WINE64" "$@" 2>/dev/null | tr -d '\r'; return "${PIPESTATUS[0]}"; }
w32() { timeout -k 5 60 wine "C:\\windows\\syswow64\\$1.exe" "${@:2}" 2>/dev/null | tr -d '\r'; return "${PIPESTATUS[0]}"; }
work="$(mktemp -d)"
fail=0
no() { echo "FAIL: $*" >&2; fail=1; }
stop() {
  w64 regsvr32 /s /u "$(winpath "$ocx64")"
  w32 regsvr32 /s /u "$(winpath "$ocx32")"
  timeout 30 wineserver -k 2>/dev/null
  rm -rf "$work"
}
trap stop EXIT

# 10 s of silence, stereo, 16-bit, 44,100 Hz: the canonical 44-byte header, then the frames.
le32() { local v=$1; printf "\\x$(printf %02x $((v & 255)))\\x$(printf %02x $(((v >> 8) & 255)))\\x$(printf %02x $(((v >> 16) & 255)))\\x$(printf %02x $(((v >> 24) & 255)))"; }
data=$((441000 * 4))
{ printf RIFF; le32 $((36 + data)); printf 'WAVEfmt '; le32 16; printf '\x01\x00\x02\x00'; le32 44100
  le32 176400; printf '\x04\x00\x10\x00'; printf data; le32 $data; head -c $data /dev/zero; } >"$work/ten.wav"

# The class registry of both views (HKLM\Software\Classes holds Wow6432Node), after Wine's first
# start has done filling the prefix's registry.
w64 cmd.exe /c exit >/dev/null
timeout 60 wineserver -w 2>/dev/null
timeout 30 wineserver -p 2>/dev/null
classes() {
  rm -f "$work/classes.reg"
  w64 reg export 'HKLM\Software\Classes' "$(winpath "$work/classes.reg")" /y >/dev/null
  [[ -s "$work/classes.reg" ]] || no "reg export of HKLM\\Software\\Classes wrote nothing"
  iconv -f UTF-16LE -t UTF-8 "$work/classes.reg" 2>/dev/null | tr -d '\r'
}

clsid='{7C94D76A-E65F-41F7-A641-15B82F1C8838}'
value() {  # KEY: its default REG_SZ value, as the 64-bit reg reads it
  w64 reg query "$1" /ve | sed -nE 's/^    [^ ].*    REG_SZ    (.*)$/\1/p' | head -1
}
# serves LABEL CLIENT OCX: the client of that bitness creates the control from that module and
# drives it.
serves() {
  local out status problems=()
  out="$(timeout -k 5 60 wine "$2" "$(winpath "$work/ten.wav")" 2>/dev/null | tr -d '\r')"
  status=$?
  grep -qiF -- "module $(winpath "$3") (" <<<"$out" || problems+=("did not load $(winpath "$3")")
  grep -qx 'ScaleHeight 30' <<<"$out" || problems+=("did not set and read back the property")
  grep -qx 'length 10' <<<"$out" || problems+=("did not load the 10-second wave file")
  grep -qx 'event 1:File Loaded' <<<"$out" || problems+=("was not told \"File Loaded\"")
  [[ $status -eq 0 ]] || problems+=("exited with $status")
  if [[ ${#problems[@]} -gt 0 ]]; then
    local IFS=';'
    no "$1: the client ${problems[*]}; it printed:"$'\n'"$out"
  fi
}
# refused LABEL CLIENT: that bitness has no control registered any more.
refused() {
  local out
  out="$(timeout -k 5 60 wine "$2" "$(winpath "$work/ten.wav")" 2>/dev/null | tr -d '\r')" &&
    no "$1: the client still created a control:"$'\n'"$out"
}
both() {
  w64 regsvr32 /s "$(winpath "$ocx64")" || no "the 64-bit regsvr32 exited with $?"
  w32 regsvr32 /s "$(winpath "$ocx32")" || no "the 32-bit regsvr32 exited with $?"
  local got
  got="$(value "HKLM\\Software\\Classes\\CLSID\\$clsid\\InprocServer32")"
  [[ "$got" == "$(winpath "$ocx64")" ]] || no "the 64-bit view's server is '$got'"
  got="$(value "HKLM\\Software\\Classes\\Wow6432Node\\CLSID\\$clsid\\InprocServer32")"
  [[ "$got" == "$(winpath "$ocx32")" ]] || no "the 32-bit view's server is '$got'"
}

# kept LABEL KIND: what the other module still needs is there: the ProgIDs, the type library
# with the other architecture's path (KIND) alone, the interface keys of both views.
libid='{6F8F4912-07B2-4729-99E1-61A35D5A59A1}'
iid='{56FC2E87-EDEF-4035-A5CC-E84DB1A1907E}'
kept() {
  [[ "$(value 'HKLM\Software\Classes\TRELVOX.TrelvoxCtrl\CurVer')" == TRELVOX.TrelvoxCtrl.1 ]] ||
    no "$1: the version-independent ProgID is gone"
  [[ -n "$(value 'HKLM\Software\Classes\TRELVOX.TrelvoxPropPage.1\CLSID')" ]] || no "$1: the property page's ProgID is gone"
  local kinds
  kinds="$(w64 reg query "HKLM\\Software\\Classes\\TypeLib\\$libid\\1.0\\409" | grep -o 'win[0-9]*$' | tr '\n' ' ')"
  [[ "$kinds" == "$2 " ]] || no "$1: the type library's paths are of '$kinds', expected '$2'"
  for view in "" 'Wow6432Node\'; do
    [[ "$(value "HKLM\\Software\\Classes\\${view}Interface\\$iid")" == _DTrelvox ]] ||
      no "$1: HKLM\\Software\\Classes\\${view}Interface\\$iid is gone"
  done
}

before="$(classes)"
both
serves "the 64-bit client" "$client64" "$ocx64"
serves "the 32-bit client" "$client32" "$ocx32"

# The 64-bit module first: the 32-bit one keeps its ProgIDs, type library and interface keys.
w64 regsvr32 /s /u "$(winpath "$ocx64")" || no "the 64-bit regsvr32 /u exited with $?"
refused "the 64-bit client, its module unregistered" "$client64"
serves "the 32-bit client, the 64-bit module unregistered" "$client32" "$ocx32"
kept "the 64-bit module unregistered" win32
w32 regsvr32 /s /u "$(winpath "$ocx32")" || no "the 32-bit regsvr32 /u exited with $?"
after="$(classes)"
[[ "$after" == "$before" ]] ||
  { diff <(printf '%s\n' "$before") <(printf '%s\n' "$after") | head -40 >&2
    no "64-bit, then 32-bit removed: the class registry differs from before (above: < before, > after)"; }

# The 32-bit module first.
both
w32 regsvr32 /s /u "$(winpath "$ocx32")" || no "the 32-bit regsvr32 /u exited with $?"
refused "the 32-bit client, its module unregistered" "$client32"
serves "the 64-bit client, the 32-bit module unregistered" "$client64" "$ocx64"
kept "the 32-bit module unregistered" win64
w64 regsvr32 /s /u "$(winpath "$ocx64")" || no "the 64-bit regsvr32 /u exited with $?"
after="$(classes)"
[[ "$after" == "$before" ]] ||
  { diff <(printf '%s\n' "$before") <(printf '%s\n' "$after") | head -40 >&2
    no "32-bit, then 64-bit removed: the class registry differs from before (above: < before, > after)"; }

[[ $fail -eq 0 ]] && echo "side by side: both served, each removal left the other working, nothing left behind"
exit $fail
