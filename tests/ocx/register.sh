#!/usr/bin/env bash
# regsvr32 registers TRELVOX.OCX into Wine's registry and unregisters it: the keys and values
# are there after /s (and after registering twice), and after /s /u the class registry is
# exactly what it was before.
# Usage: register.sh BUILD_DIR OCX
set -uo pipefail
dir="$(cd "$1" && pwd)"
ocx="$2"
here="$(cd "$(dirname "$0")/../.." && pwd)"
source "$here/scripts/wine-env"
[[ -f "$WINEPREFIX/.trelvox-ready" ]] || "$here/scripts/wine-prefix" "$dir" >/dev/null
win="Z:${ocx//\//\\}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail=0
w() { timeout -k 5 60 "$wine_system" "$@" 2>/dev/null | tr -d '\r'; return "${PIPESTATUS[0]}"; }
no() { echo "FAIL: $*" >&2; fail=1; }

clsid='{7C94D76A-E65F-41F7-A641-15B82F1C8838}'
libid='{6F8F4912-07B2-4729-99E1-61A35D5A59A1}'
# value KEY NAME EXPECTED: the registry has that value ("" is the default value).
value() {
  local out
  if [[ -z "$2" ]]; then out="$(w reg query "$1" /ve)"; else out="$(w reg query "$1" /v "$2")"; fi
  local got
  got="$(printf '%s\n' "$out" | sed -nE 's/^    [^ ].*    REG_SZ    (.*)$/\1/p' | head -1)"
  [[ "$got" == "$3" ]] || no "$1 [${2:-(Default)}] is '$got', expected '$3'"
}
gone() { w reg query "$1" >/dev/null && no "$1 is still there after unregistration"; }

w reg export HKCR "$(w winepath -w "$work/before.reg")" /y >/dev/null || no "reg export failed"
w regsvr32 /s "$win" || no "regsvr32 /s exited with $?"
w regsvr32 /s "$win" || no "regsvr32 /s (a second time) exited with $?"

c="HKCR\\CLSID\\$clsid"
value "$c" "" "Trelvox Control"
value "$c\\InprocServer32" "" "$win"
value "$c\\InprocServer32" ThreadingModel Apartment
value "$c\\ProgID" "" "TRELVOX.TrelvoxCtrl.1"
value "$c\\MiscStatus\\1" "" "131473"
value "$c\\ToolboxBitmap32" "" "$win, 1"
value "$c\\TypeLib" "" "$libid"
value "$c\\Version" "" "1.0"
w reg query "$c\\Control" >/dev/null || no "$c\\Control is missing"
w reg query "$c\\Insertable" >/dev/null && no "$c\\Insertable is there (the control is not insertable)"
value "HKCR\\TRELVOX.TrelvoxCtrl.1\\CLSID" "" "$clsid"
value "$c\\VersionIndependentProgID" "" "TRELVOX.TrelvoxCtrl"
value "HKCR\\TRELVOX.TrelvoxCtrl\\CLSID" "" "$clsid"
value "HKCR\\TRELVOX.TrelvoxCtrl\\CurVer" "" "TRELVOX.TrelvoxCtrl.1"
value "HKCR\\TypeLib\\$libid\\1.0" "" "Trelvox ActiveX Control module"
# (The type library's path is kept under the key of the module's own system kind.)
kind=win64
[[ "${TRELVOX_WINE_BITS:-64}" == 32 ]] && kind=win32
libpath="$(w reg query "HKCR\\TypeLib\\$libid\\1.0\\409\\$kind" /ve | sed -nE 's/^.*REG_SZ    (.*)$/\1/p')"
[[ "${libpath#\\\\?\\}" == "$win" ]] || no "the type library's path is '$libpath', expected '$win'"
page="$(w reg query "HKCR\\TRELVOX.TrelvoxPropPage.1\\CLSID" /ve | sed -nE 's/^.*REG_SZ    (.*)$/\1/p')"
[[ -n "$page" ]] || no "the property page's ProgID is missing"
if [[ -n "$page" ]]; then
  value "HKCR\\CLSID\\$page" "" "Trelvox Property Page"
  value "HKCR\\CLSID\\$page\\InprocServer32" "" "$win"
  value "HKCR\\CLSID\\$page\\InprocServer32" ThreadingModel Apartment
  value "HKCR\\CLSID\\$page\\ProgID" "" "TRELVOX.TrelvoxPropPage.1"
fi

w regsvr32 /s /u "$win" || no "regsvr32 /s /u exited with $?"
gone "$c"
gone "HKCR\\TRELVOX.TrelvoxCtrl.1"
gone "HKCR\\TRELVOX.TrelvoxCtrl"
gone "HKCR\\TypeLib\\$libid"
[[ -n "$page" ]] && gone "HKCR\\CLSID\\$page"
w reg export HKCR "$(w winepath -w "$work/after.reg")" /y >/dev/null || no "reg export failed"
if ! cmp -s "$work/before.reg" "$work/after.reg"; then
  no "unregistration left the class registry changed:"
  diff <(iconv -f UTF-16LE -t UTF-8 "$work/before.reg" 2>/dev/null || cat "$work/before.reg") \
       <(iconv -f UTF-16LE -t UTF-8 "$work/after.reg" 2>/dev/null || cat "$work/after.reg") | head -40 >&2
fi
w regsvr32 /s /u "$win" || no "regsvr32 /s /u of an unregistered module exited with $?"
[[ $fail -eq 0 ]] && echo "registration: all checks passed"
exit $fail
