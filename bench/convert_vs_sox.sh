#!/usr/bin/env bash
# Times the conversion of a 60-minute 48 kHz 24-bit stereo wave into the control's format
# (16-bit stereo 44,100 Hz) by the trelvox command against sox doing the same
# (`sox IN -b 16 -r 44100 OUT.wav`), both from the page cache, writing into the same directory,
# alternated; prints best and median of each and the ratio of the bests. Goal: at most 1.5.
# The command is timed as `trelvox info FILE`, which converts the file into the temporary
# directory, reads the converted header and removes it: the conversion is nearly all of it.
# Then shows that a file the control reads directly costs no conversion.
#
#   bench/convert_vs_sox.sh [BUILD_DIR] [MINUTES] [RUNS]
#
# Needs sox (installed with apt-get when missing).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
minutes=${2:-60}
runs=${3:-5}
bin=$build/apps/trelvox/trelvox
[ -x "$bin" ] || { echo "no $bin: build the project first" >&2; exit 2; }
if ! command -v sox >/dev/null; then
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  $sudo apt-get -o "DPkg::Lock::Timeout=600" install -y --no-install-recommends sox >/dev/null
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/trelvox-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/out"
in=$work/long48.wav
sox -n -r 48000 -b 24 -c 2 "$in" synth $((minutes * 60)) sine 440 sine 660 vol 0.5
"$bin" gen "$work/direct.wav" --seconds $((minutes * 60))

now() { date +%s%N; }
run_sox() { sox "$in" -b 16 -r 44100 "$work/out/sox.wav"; rm -f "$work/out/sox.wav"; }
run_trelvox() { TMPDIR=$work/out "$bin" info "$in" > /dev/null; }

cat "$in" > /dev/null; run_sox; run_trelvox  # into the page cache
sox_times=() trelvox_times=()
for ((i = 0; i < runs; ++i)); do
  t0=$(now); run_sox; t1=$(now); run_trelvox; t2=$(now)
  sox_times+=($((t1 - t0))) trelvox_times+=($((t2 - t1)))
done

stats() {  # best and median of nanosecond times, in seconds
  printf '%s\n' "$@" | sort -n | awk '{ t[NR] = $1 } END {
    printf "best %7.2f s   median %7.2f s", t[1] / 1e9, t[int((NR + 1) / 2)] / 1e9 }'
}
best() { printf '%s\n' "$@" | sort -n | head -n 1; }

printf 'file: %d minutes, 48 kHz 24-bit stereo, %d bytes; %d runs each\n' "$minutes" "$(stat -c %s "$in")" "$runs"
printf 'sox IN -b 16 -r 44100 OUT.wav   %s\n' "$(stats "${sox_times[@]}")"
printf 'trelvox info IN (converting)    %s\n' "$(stats "${trelvox_times[@]}")"
awk -v s="$(best "${sox_times[@]}")" -v t="$(best "${trelvox_times[@]}")" 'BEGIN {
  printf "ratio (best trelvox / best sox): %.3f (goal <= 1.5)\n", t / s }'

cat "$work/direct.wav" > /dev/null
t0=$(now); TMPDIR=$work/out "$bin" info "$work/direct.wav" | grep control_reads; t1=$(now)
printf 'trelvox info on a %d-minute file it reads directly: %.3f s, nothing written (%s)\n' "$minutes" \
  "$(awk -v d=$((t1 - t0)) 'BEGIN { print d / 1e9 }')" "$(ls "$work/out" | wc -l) files in the temporary directory"
