#!/usr/bin/env bash
# TRELVOX.OCX as it ships: no debug information in it (that is in TRELVOX.OCX.debug beside it,
# which the module names in .gnu_debuglink), and no DLL imported but the system's own.
# Usage: release.sh OBJDUMP OCX
set -uo pipefail
objdump="$1"
ocx="$2"
fail=0
no() { echo "FAIL: $*" >&2; fail=1; }
headers="$("$objdump" -h "$ocx")" || { echo "FAIL: $objdump cannot read $ocx" >&2; exit 1; }
sections="$(awk '$1 ~ /^[0-9]+$/ { print $2 }' <<<"$headers")"
grep -q '^\.debug' <<<"$sections" && no "$ocx has debug sections: $(grep '^\.debug' <<<"$sections" | tr '\n' ' ')"
grep -qx '\.gnu_debuglink' <<<"$sections" || no "$ocx does not name its debug file (.gnu_debuglink)"
[[ -s "$ocx.debug" ]] || no "no debug file $ocx.debug beside $ocx"
grep -q '^\.debug_info' <<<"$(awk '$1 ~ /^[0-9]+$/ { print $2 }' <<<"$("$objdump" -h "$ocx.debug" 2>/dev/null)")" ||
  no "$ocx.debug holds no debug information"
imports="$("$objdump" -p "$ocx" | sed -nE 's/^[[:space:]]*DLL Name: (.*)$/\1/p')"
[[ -n "$imports" ]] || no "$ocx imports no DLL at all (is it a module?)"
for dll in $imports; do
  case "${dll,,}" in
    kernel32.dll | user32.dll | gdi32.dll | advapi32.dll | ole32.dll | oleaut32.dll | msvcrt.dll) ;;
    *) no "$ocx imports $dll, which is not one of the system's DLLs" ;;
  esac
done
[[ $fail -eq 0 ]] && echo "release.sh: $ocx ships without debug information, importing $(echo $imports)"
exit $fail
