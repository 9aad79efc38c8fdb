#!/usr/bin/env bash
# Times the whole `trelvox peaks` command on a generated file (60 minutes by default) against
# `cat FILE > /dev/null` of the same file, both from the page cache, and prints the ratio.
# Goal: at most 1.25. Also prints the command's peak memory for a short and the long file.
#
#   bench/peaks_vs_cat.sh [BUILD_DIR] [MINUTES] [RUNS]
#
# BUILD_DIR defaults to build/ (the trelvox command only: no benchmark build needed).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
minutes=${2:-60}
runs=${3:-11}
bin=$build/apps/trelvox/trelvox
[ -x "$bin" ] || { echo "no $bin: build the project first" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/trelvox-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/tmp"
wave=$work/long.wav
"$bin" gen "$wave" --seconds $((minutes * 60))
"$bin" gen "$work/short.wav" --seconds 60
bytes=$(stat -c %s "$wave")

now() { date +%s%N; }
run_cat() { cat "$wave" > /dev/null; }
# The copy the command keeps goes to /dev/null: the build is what is timed.
run_peaks() { TMPDIR=$work/tmp "$bin" peaks "$wave" -o /dev/null --force > /dev/null 2>&1; }

run_cat; run_peaks  # into the page cache, and the command's libraries too
cat_times=() peaks_times=()
for ((i = 0; i < runs; ++i)); do  # alternate, so that neither gets the quieter moments
  t0=$(now); run_cat; t1=$(now); run_peaks; t2=$(now)
  cat_times+=($((t1 - t0))) peaks_times+=($((t2 - t1)))
done

stats() {  # best and median of nanosecond times, in milliseconds
  printf '%s\n' "$@" | sort -n | awk '{ t[NR] = $1 } END {
    printf "best %8.2f ms   median %8.2f ms", t[1] / 1e6, t[int((NR + 1) / 2)] / 1e6 }'
}
best() { printf '%s\n' "$@" | sort -n | head -n 1; }

printf 'file: %d minutes, %d bytes; %d runs each\n' "$minutes" "$bytes" "$runs"
printf 'cat FILE > /dev/null   %s\n' "$(stats "${cat_times[@]}")"
printf 'trelvox peaks FILE     %s\n' "$(stats "${peaks_times[@]}")"
awk -v c="$(best "${cat_times[@]}")" -v p="$(best "${peaks_times[@]}")" -v b="$bytes" 'BEGIN {
  printf "cat %.2f GB/s, peaks %.2f GB/s\n", b / c, b / p
  printf "ratio (best peaks / best cat): %.3f (goal <= 1.25)\n", p / c }'
# Each run against the cat run just before it, so that a drift of the machine's speed cancels.
for ((i = 0; i < runs; ++i)); do echo "${peaks_times[i]} ${cat_times[i]}"; done | awk '{ print $1 / $2 }' |
  sort -g | awk '{ r[NR] = $1 } END { printf "ratio pair by pair: median %.3f, range %.3f to %.3f\n", r[int((NR + 1) / 2)], r[1], r[NR] }'

if [ -x /usr/bin/time ]; then
  for f in "$work/short.wav" "$wave"; do
    kb=$(TMPDIR=$work/tmp /usr/bin/time -f '%M' -o "$work/rss" "$bin" peaks "$f" -o /dev/null --force > /dev/null 2>&1; cat "$work/rss")
    printf 'max resident memory of peaks on %s: %s KB\n' "$(basename "$f")" "$kb"
  done
fi
