#!/usr/bin/env bash
# Per-user registration through DllInstall: `regsvr32 /n /i:user` writes every key under
# HKEY_CURRENT_USER\Software\Classes (the 32-bit module's per-view keys, CLSID and Interface,
# under its Wow6432Node, as 64-bit Windows keeps the 32-bit view of them) and nothing under
# HKEY_LOCAL_MACHINE\Software\Classes; `regsvr32 /u /n /i:user` leaves both exactly as they were;
# a command line other than "user" is refused with nothing written. (Wine's COM reads no
# per-user class keys, so the control is not created here.)
# Usage: per_user.sh BUILD_DIR OCX   (TRELVOX_WINE_BITS: the module's bitness, 64 or 32)
set -uo pipefail
dir="$(cd "$1" && pwd)"
ocx="$2"
here="$(cd "$(dirname "$0")/../.." && pwd)"
source "$here/scripts/wine-env"
[[ -f "$WINEPREFIX/.trelvox-ready" ]] || "$here/scripts/wine-prefix" "$dir" >/dev/null
win="Z:${ocx//\//\\}"
work="$(mktemp -d)"
fail=0
no() { echo "FAIL: $*" >&2; fail=1; }
# regsvr32 of the module's bitness; reg of 64 bits, which reads the keys where they are.
sys() { timeout -k 5 60 "$wine_system" "$@" 2>/dev/null | tr -d '\r'; return "${PIPESTATUS[0]}"; }
reg() { timeout -k 5 60 "$TRELVOX_WINE64" reg "$@" 2>/dev/null | tr -d '\r'; return "${PIPESTATUS[0]}"; }
trap 'sys regsvr32 /s /u /n /i:user "$win"; rm -rf "$work"' EXIT

# A fresh prefix has no HKCU\Software\Classes: made (empty) so that it can be exported.
reg add 'HKCU\Software\Classes' /f >/dev/null || no "cannot make HKCU\\Software\\Classes"
export_of() {  # KEY: its export as text
  rm -f "$work/x.reg"
  reg export "$1" "Z:${work//\//\\}\\x.reg" /y >/dev/null || no "reg export $1 failed"
  iconv -f UTF-16LE -t UTF-8 "$work/x.reg" 2>/dev/null | tr -d '\r'
}
same() {  # LABEL BEFORE KEY: the key's export is BEFORE
  local now
  now="$(export_of "$3")"
  [[ "$now" == "$2" ]] ||
    { diff <(printf '%s\n' "$2") <(printf '%s\n' "$now") | head -30 >&2; no "$1: $3 changed (above: < before, > after)"; }
}
user_before="$(export_of 'HKCU\Software\Classes')"
machine_before="$(export_of 'HKLM\Software\Classes')"

# Refused: nothing written, per user or per machine.
for line in machine2 usr; do
  sys regsvr32 /s /n "/i:$line" "$win" && no "regsvr32 /n /i:$line succeeded"
  same "after /i:$line" "$user_before" 'HKCU\Software\Classes'
  same "after /i:$line" "$machine_before" 'HKLM\Software\Classes'
done

sys regsvr32 /s /n /i:User "$win" || no "regsvr32 /n /i:User exited with $?"
u='HKCU\Software\Classes'
view="$u"
kind=win64
if [[ "${TRELVOX_WINE_BITS:-64}" == 32 ]]; then view="$u\\Wow6432Node" kind=win32; fi
clsid='{7C94D76A-E65F-41F7-A641-15B82F1C8838}'
libid='{6F8F4912-07B2-4729-99E1-61A35D5A59A1}'
value() {  # KEY NAME EXPECTED ("" the default value)
  local out got
  if [[ -z "$2" ]]; then out="$(reg query "$1" /ve)"; else out="$(reg query "$1" /v "$2")"; fi
  got="$(printf '%s\n' "$out" | sed -nE 's/^    [^ ].*    REG_SZ    (.*)$/\1/p' | head -1)"
  [[ "$got" == "$3" ]] || no "$1 [${2:-(Default)}] is '$got', expected '$3'"
}
c="$view\\CLSID\\$clsid"
value "$c" "" "Trelvox Control"
value "$c\\InprocServer32" "" "$win"
value "$c\\InprocServer32" ThreadingModel Apartment
value "$c\\ProgID" "" "TRELVOX.TrelvoxCtrl.1"
value "$c\\VersionIndependentProgID" "" "TRELVOX.TrelvoxCtrl"
value "$c\\MiscStatus\\1" "" "131473"
value "$c\\TypeLib" "" "$libid"
reg query "$c\\Control" >/dev/null || no "$c\\Control is missing"
value "$u\\TRELVOX.TrelvoxCtrl.1\\CLSID" "" "$clsid"
value "$u\\TRELVOX.TrelvoxCtrl\\CurVer" "" "TRELVOX.TrelvoxCtrl.1"
value "$u\\TypeLib\\$libid\\1.0" "" "Trelvox ActiveX Control module"
value "$u\\TypeLib\\$libid\\1.0\\409\\$kind" "" "$win"
value "$view\\Interface\\{56FC2E87-EDEF-4035-A5CC-E84DB1A1907E}\\TypeLib" "" "$libid"
value "$view\\Interface\\{130D1A83-E53C-4BCA-BE42-8F3E2DFFBBF9}" "" "_DTrelvoxEvents"
page="$(reg query "$u\\TRELVOX.TrelvoxPropPage.1\\CLSID" /ve | sed -nE 's/^.*REG_SZ    (.*)$/\1/p')"
[[ -n "$page" ]] && value "$view\\CLSID\\$page\\InprocServer32" "" "$win" || no "the property page's ProgID is missing"
# The other view holds none of this module's class keys.
other="$u\\Wow6432Node"
[[ "$view" == "$other" ]] && other="$u"
reg query "$other\\CLSID\\$clsid" >/dev/null && no "$other\\CLSID\\$clsid is there (the other view's)"
same "after the per-user registration" "$machine_before" 'HKLM\Software\Classes'
# Registering again changes nothing more.
registered="$(export_of "$u")"
sys regsvr32 /s /n /i:user "$win" || no "regsvr32 /n /i:user (a second time) exited with $?"
same "after registering twice" "$registered" "$u"

sys regsvr32 /s /u /n /i:user "$win" || no "regsvr32 /u /n /i:user exited with $?"
same "after the per-user unregistration" "$user_before" "$u"
same "after the per-user unregistration" "$machine_before" 'HKLM\Software\Classes'
sys regsvr32 /s /u /n /i:user "$win" || no "regsvr32 /u /n /i:user of an unregistered module exited with $?"
[[ $fail -eq 0 ]] && echo "per-user registration: all checks passed"
exit $fail
