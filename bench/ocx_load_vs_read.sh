#!/usr/bin/env bash
# Times LoadWaveFile of a generated file (60 minutes by default) through TRELVOX.OCX's IDispatch
# against ReadFile of the same file in the same process under Wine, both from the page cache
# (bench/bench_ocx_load_win32.cpp), and prints the ratio. Goal: at most 1.3.
#
#   bench/ocx_load_vs_read.sh [WINDOWS_BUILD_DIR] [MINUTES] [RUNS]
#
# WINDOWS_BUILD_DIR defaults to build-windows/ (the 64-bit module); build-windows-x86/ times the
# 32-bit one, which Wine runs under WoW64. Both are built first with
#   scripts/build-windows -DTRELVOX_BENCH=ON
# (this script builds nothing). The program runs in the build's private Wine prefix.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build-windows}
minutes=${2:-60}
runs=${3:-11}
[ -d "$dir" ] || { echo "ocx_load_vs_read: no build folder $dir" >&2; exit 2; }
dir=$(cd "$dir" && pwd)
exe=$dir/bench/bench_ocx_load_win32.exe
ocx=$dir/TRELVOX.OCX
[ -f "$exe" ] || { echo "ocx_load_vs_read: no $exe: build with -DTRELVOX_BENCH=ON first" >&2; exit 2; }
[ -f "$ocx" ] || { echo "ocx_load_vs_read: no $ocx: build the Windows build first" >&2; exit 2; }
command -v wine > /dev/null || { echo "ocx_load_vs_read: wine is not installed (scripts/setup --windows)" >&2; exit 1; }

source "$top/scripts/wine-env"
[[ -f "$WINEPREFIX/.trelvox-ready" ]] || "$top/scripts/wine-prefix" "$dir"
work=$(mktemp -d "${TMPDIR:-/tmp}/trelvox-bench-XXXXXX")
# Only this prefix's wineserver is stopped.
trap 'timeout 60 wineserver -k 2> /dev/null || true; rm -rf "$work"' EXIT
winpath() { printf 'Z:%s' "${1//\//\\}"; }
timeout -k 10 "${TRELVOX_WINE_TIMEOUT:-1800}" wine "$exe" "$(winpath "$ocx")" "$(winpath "$work/long.wav")" "$minutes" "$runs"
