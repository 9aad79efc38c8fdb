#!/usr/bin/env bash
# Measures the figures the README quotes and prints them as a Markdown table:
#   the peak build against a plain read (bench/peaks_vs_cat.sh, a 60-minute file),
#   a paint and a drag move against the file's length (bench_paint, bench_drag: 1920 x 1080),
#   the cache refill per peak record, the record copy, and the peak build's memory.
#
#   bench/figures.sh [BUILD_DIR]      (default build-bench; configured Release with benchmarks)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-bench}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRELVOX_BENCH=ON -DTRELVOX_TESTS=OFF >/dev/null
ninja -C "$build" >/dev/null

out=$(mktemp -d "${TMPDIR:-/tmp}/trelvox-figures-XXXXXX")
trap 'rm -rf "$out"' EXIT

"$top/bench/peaks_vs_cat.sh" "$build" 60 7 > "$out/peaks.txt"
"$build/bench/bench_paint" > "$out/paint.txt" 2>/dev/null
"$build/bench/bench_drag" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=csv > "$out/drag.csv" 2>/dev/null
"$build/bench/bench_record_copy" --benchmark_format=csv > "$out/copy.csv" 2>/dev/null

summary() { grep -E "^  $1 +$2" "$out/paint.txt" | head -n 1 | awk '{ for (i = 1; i <= NF; ++i) if ($i ~ /^[0-9.]+$/ && $(i+1) ~ /^(us|ns)$/) { print $i " " $(i+1); exit } }'; }
drag() { grep "BM_DragMove/$1_median" "$out/drag.csv" | cut -d, -f4 | awk '{ printf "%.0f us", $1 }'; }
copy() { grep "BM_CopyRecord/$1\"" "$out/copy.csv" | cut -d, -f4 | awk '{ printf "%.1f ns", $1 }'; }
ratio=$(grep -o 'ratio (best peaks / best cat): [0-9.]*' "$out/peaks.txt" | awk '{ print $NF }')
pairs=$(grep -o 'ratio pair by pair: median [0-9.]*' "$out/peaks.txt" | awk '{ print $NF }')
cat_ms=$(grep '^cat FILE' "$out/peaks.txt" | awk '{ print $6 " ms" }')
peaks_ms=$(grep '^trelvox peaks' "$out/peaks.txt" | awk '{ print $5 " ms" }')
mem_short=$(grep 'memory of peaks on short' "$out/peaks.txt" | awk '{ print $(NF-1) }')
mem_long=$(grep 'memory of peaks on long' "$out/peaks.txt" | awk '{ print $(NF-1) }')

cat <<TABLE
| figure | 1 minute | 60 minutes | 3 hours | goal |
| --- | --- | --- | --- | --- |
| peak build: \`trelvox peaks\` against \`cat FILE > /dev/null\` | | $peaks_ms against $cat_ms (×$ratio; pair by pair, median ×$pairs) | | ≤ 1.25 × cat |
| peak build: maximum resident memory | ${mem_short} KB | ${mem_long} KB | | flat |
| coarse paint from a filled cache, 1920 × 1080 | $(summary PaintCoarseFromCache "1 min") | $(summary PaintCoarseFromCache "1 h") | $(summary PaintCoarseFromCache "3 h") | 3 h within 10 % of 1 min |
| cache refill at zoom 128, per peak record | $(summary CacheRefill "1 min, zoom 128") | $(summary CacheRefill "1 h, zoom 128") | $(summary CacheRefill "3 h, zoom 128") | ≤ 15 ns |
| fine paint at zoom 127, 1920 × 1080 | $(summary PaintFine "1 min") | $(summary PaintFine "1 h") | $(summary PaintFine "3 h") | flat |
| drag move at zoom 128, 1920 × 1080 | $(drag 60) | | $(drag 10800) | 3 h ≤ 1.1 × 1 min |
| copy of the view record (10 / 10,000,000 points) | $(copy 10) | | $(copy 10000000) | same |
TABLE
