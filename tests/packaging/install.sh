#!/usr/bin/env bash
# The Windows Installer packages under Wine, in a prefix of their own: installed with msiexec /i
# /qn, each module where it belongs (Program Files, Program Files (x86)) and registered in its
# own view of the registry; the control created and driven by a script (drive.vbs) of each
# bitness; a newer package (another ProductVersion, the same modules) replacing the installed
# one; msiexec /x /qn leaving the class registry and the Program Files folders as they were
# before the installation.
# Usage: install.sh BUILD_DIR X64_MSI X64_NEXT_MSI [X86_MSI]
# The 32-bit side (the 32-bit script, the 32-bit package's script) needs Wine's 32-bit half
# (wine32, which scripts/setup --windows installs); TRELVOX_WINE32=0 leaves it out.
set -uo pipefail
dir="$(cd "$1" && pwd)"
msi="$2"
next="$3"
msi86="${4:-}"
here="$(cd "$(dirname "$0")/../.." && pwd)"
export TRELVOX_WINE_PREFIX=wineprefix-msi
source "$here/scripts/wine-env"
"$here/scripts/wine-prefix" "$dir" >/dev/null || { echo "FAIL: cannot make $WINEPREFIX" >&2; exit 1; }
# The 64-bit system programs: with wine32 installed, a bare `wine` starts the 32-bit ones.
wine64="$TRELVOX_WINE64"
wine32=0
[[ -d /usr/lib/i386-linux-gnu/wine && "${TRELVOX_WINE32:-1}" == 1 ]] && wine32=1
winpath() { local p="Z:$1"; printf '%s' "${p//\//\\}"; }
w() { timeout -k 5 120 "$wine64" "$@" 2>/dev/null | tr -d '\r'; return "${PIPESTATUS[0]}"; }
work="$(mktemp -d)"
fail=0
no() { echo "FAIL: $*" >&2; fail=1; }
stop() {
  # Whatever is still installed goes, so that the next run starts from the same prefix.
  w msiexec /x "$(winpath "$next")" /qn >/dev/null
  w msiexec /x "$(winpath "$msi")" /qn >/dev/null
  [[ -n "$msi86" ]] && w msiexec /x "$(winpath "$msi86")" /qn >/dev/null
  timeout 30 wineserver -k 2>/dev/null
  rm -rf "$work"
}
trap stop EXIT
# Wine's first start in a new prefix goes on filling the registry for a while, and its script
# host and OLE's font object register their type libraries (stdole2) the first time they are
# used: all that before "before", so that it is the prefix at rest.
w cmd.exe /c exit >/dev/null
printf 'Set f = CreateObject("StdFont")\r\nf.Size = 12\r\nWScript.Echo TypeName(f) & " " & f.Name\r\n' >"$work/warm.vbs"
w cscript //nologo "$(winpath "$work/warm.vbs")" >/dev/null
[[ "$wine32" == 1 ]] && timeout -k 5 120 wine 'C:\windows\syswow64\cscript.exe' //nologo "$(winpath "$work/warm.vbs")" >/dev/null 2>&1
timeout 60 wineserver -w 2>/dev/null
# Then one wineserver for the rest of the run.
timeout 30 wineserver -p 2>/dev/null

clsid='{7C94D76A-E65F-41F7-A641-15B82F1C8838}'
pf="$WINEPREFIX/drive_c/Program Files"
pf86="$WINEPREFIX/drive_c/Program Files (x86)"
# The player's Start-menu folder: all users' (as on Windows), or the user's, where Wine's msiexec
# resolves ProgramMenuFolder even for a per-machine package.
menus=("$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Trelvox"
  "$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Trelvox")
shortcut() { [[ -f "${menus[0]}/Trelvox Player.lnk" || -f "${menus[1]}/Trelvox Player.lnk" ]]; }
no_menu() { [[ ! -e "${menus[0]}" && ! -e "${menus[1]}" ]]; }
# What the packages may change: the class registry (both views) and the Program Files folders.
state() {
  rm -f "$work/classes.reg"
  w reg export 'HKLM\Software\Classes' "$(w winepath -w "$work/classes.reg")" /y >/dev/null
  [[ -s "$work/classes.reg" ]] || no "reg export of HKLM\Software\Classes wrote nothing"
  # Each value with its key, sorted, so that the order does not count. Keys that hold nothing
  # do not count either (Wine's prefix has some, which Windows Installer takes away with the
  # last value beneath them), nor Windows Installer's own records of what is installed.
  iconv -f UTF-16LE -t UTF-8 "$work/classes.reg" 2>/dev/null | tr -d '\r' |
    awk '/^\[/ { key = $0; next } /^$/ { next } { print key " " $0 }' |
    grep -v '^\[HKEY_LOCAL_MACHINE\\Software\\Classes\\Installer[]\\]' | sort
  (cd "$WINEPREFIX/drive_c" && find "Program Files" "Program Files (x86)" 2>/dev/null | sort)
}
value() {  # KEY NAME: the REG_SZ value ("" the default one)
  local out
  if [[ -z "$2" ]]; then out="$(w reg query "$1" /ve)"; else out="$(w reg query "$1" /v "$2")"; fi
  printf '%s\n' "$out" | sed -nE 's/^    [^ ].*    REG_SZ    (.*)$/\1/p' | head -1
}
expect() {  # KEY NAME EXPECTED
  local got
  got="$(value "$1" "$2")"
  [[ "$got" == "$3" ]] || no "$1 [${2:-(Default)}] is '$got', expected '$3'"
}
# A script of one bitness drives the control it creates; the lines as drive.expected has them.
drive() {  # LABEL WINE CSCRIPT
  local data=$((441000 * 4))
  le32() { local v=$1; printf "\\x$(printf %02x $((v & 255)))\\x$(printf %02x $(((v >> 8) & 255)))\\x$(printf %02x $(((v >> 16) & 255)))\\x$(printf %02x $(((v >> 24) & 255)))"; }
  [[ -f "$work/ten.wav" ]] || { printf RIFF; le32 $((36 + data)); printf 'WAVEfmt '; le32 16; printf '\x01\x00\x02\x00'
    le32 44100; le32 176400; printf '\x04\x00\x10\x00'; printf data; le32 $data; head -c $data /dev/zero; } >"$work/ten.wav"
  timeout -k 5 120 "$2" "$3" //nologo "$(winpath "$here/tests/ocx/drive.vbs")" "$(winpath "$work/ten.wav")" \
    "$(winpath "$work/missing.wav")" 2>/dev/null | tr -d '\r' >"$work/out.txt"
  diff -u "$here/tests/ocx/drive.expected" "$work/out.txt" >&2 ||
    no "$1: the script's lines differ from tests/ocx/drive.expected (above: - expected, + printed)"
}
installed() {  # DISPLAY NAME: the versions of the installed products of that name
  local key
  for key in $(w reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' | grep -i '^HKEY.*\\{'); do
    [[ "$(value "$key" DisplayName)" == "$1" ]] && value "$key" DisplayVersion
  done
}

before="$(state)"

w msiexec /i "$(winpath "$msi")" /qn || no "msiexec /i $msi exited with $?"
[[ -f "$pf/Trelvox/TRELVOX.OCX" ]] || no "no Program Files\\Trelvox\\TRELVOX.OCX after the installation"
[[ -f "$pf86/Trelvox/TRELVOX.OCX" ]] || no "no Program Files (x86)\\Trelvox\\TRELVOX.OCX after the installation"
cmp -s "$pf/Trelvox/TRELVOX.OCX" "$dir/TRELVOX.OCX" || no "Program Files\\Trelvox\\TRELVOX.OCX is not the 64-bit module"
if [[ -n "$msi86" ]]; then  # (beside the 32-bit package, the 32-bit module it was built from)
  cmp -s "$pf86/Trelvox/TRELVOX.OCX" "$(dirname "$msi86")/TRELVOX.OCX" ||
    no "Program Files (x86)\\Trelvox\\TRELVOX.OCX is not the 32-bit module"
fi
cmp -s "$pf/Trelvox/TrelvoxPlayer.exe" "$dir/TrelvoxPlayer.exe" || no "Program Files\\Trelvox\\TrelvoxPlayer.exe is not the 64-bit player"
shortcut || no "no Start-menu shortcut Trelvox\\Trelvox Player.lnk after the installation"
expect "HKLM\\Software\\Classes\\CLSID\\$clsid\\InprocServer32" "" 'C:\Program Files\Trelvox\TRELVOX.OCX'
expect "HKLM\\Software\\Classes\\Wow6432Node\\CLSID\\$clsid\\InprocServer32" "" 'C:\Program Files (x86)\Trelvox\TRELVOX.OCX'
expect 'HKLM\Software\Classes\TRELVOX.TrelvoxCtrl\CurVer' "" 'TRELVOX.TrelvoxCtrl.1'
w reg query "HKLM\\Software\\Classes\\CLSID\\$clsid\\Control" >/dev/null || no "CLSID\\$clsid\\Control is missing"
drive "the 64-bit script" "$wine64" cscript
if [[ "$wine32" == 1 ]]; then
  drive "the 32-bit script" wine 'C:\windows\syswow64\cscript.exe'
fi

# The newer package replaces the installed one: one product of the name, the newer version.
w msiexec /i "$(winpath "$next")" /qn || no "msiexec /i $next (the newer package) exited with $?"
versions="$(installed 'Trelvox ActiveX Control (64-bit and 32-bit)' | tr '\n' ' ')"
[[ "$versions" == "$(basename "$next" | sed -nE 's/.*-([0-9.]+)\.msi$/\1/p') " ]] ||
  no "after the newer package the installed versions are '$versions'"
cmp -s "$pf/Trelvox/TRELVOX.OCX" "$dir/TRELVOX.OCX" || no "the 64-bit module is not the one built after the upgrade"
[[ -f "$pf86/Trelvox/TRELVOX.OCX" ]] || no "the 32-bit module is gone after the upgrade"
drive "the 64-bit script after the upgrade" "$wine64" cscript

w msiexec /x "$(winpath "$next")" /qn || no "msiexec /x $next exited with $?"
after="$(state)"
if [[ "$after" != "$before" ]]; then
  diff <(printf '%s\n' "$before") <(printf '%s\n' "$after") | head -40 >&2
  no "the class registry or Program Files differ from before the installation (above: < before, > after)"
fi
[[ -z "$(installed 'Trelvox ActiveX Control (64-bit and 32-bit)')" ]] || no "the product is still listed as installed"
no_menu || no "the Start menu's Trelvox folder is still there after msiexec /x"

# The package for 32-bit Windows, into the 32-bit view here.
if [[ -n "$msi86" ]]; then
  [[ -f "$msi86" ]] || no "no package $msi86"
  w msiexec /i "$(winpath "$msi86")" /qn || no "msiexec /i $msi86 exited with $?"
  [[ -f "$pf86/Trelvox/TRELVOX.OCX" ]] || no "no Program Files (x86)\\Trelvox\\TRELVOX.OCX after the 32-bit package"
  expect "HKLM\\Software\\Classes\\Wow6432Node\\CLSID\\$clsid\\InprocServer32" "" 'C:\Program Files (x86)\Trelvox\TRELVOX.OCX'
  cmp -s "$pf86/Trelvox/TrelvoxPlayer.exe" "$(dirname "$msi86")/TrelvoxPlayer.exe" ||
    no "Program Files (x86)\\Trelvox\\TrelvoxPlayer.exe is not the 32-bit player"
  shortcut || no "no Start-menu shortcut after the 32-bit package"
  [[ "$wine32" == 1 ]] && drive "the 32-bit script (32-bit package)" wine 'C:\windows\syswow64\cscript.exe'
  w msiexec /x "$(winpath "$msi86")" /qn || no "msiexec /x $msi86 exited with $?"
  [[ "$(state)" == "$before" ]] || no "the 32-bit package left the class registry or Program Files changed"
  no_menu || no "the 32-bit package left the Start menu's Trelvox folder"
fi

[[ $fail -eq 0 ]] && echo "install: installed, driven, upgraded and removed without a trace"
exit $fail
