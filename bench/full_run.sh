#!/usr/bin/env bash
# Speed of a whole run: builds the release programs, writes the sample inputs
# into a fresh directory and runs the job there, printing wall time, events
# per second and peak memory.
#   bench/full_run.sh            the shipped main_EUp, 10,000,000 events
#   bench/full_run.sh N          a fixed-clock run of N events (same output
#                                every time; compare it across changes)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target main_EUp make_sample_inputs fixed_clock_run >/dev/null
dir=$(mktemp -d "${TMPDIR:-/tmp}/full_run.XXXXXX")
build/make_sample_inputs "$dir" >/dev/null
if [ $# -ge 1 ]; then
  n=$1
  cmd=("$PWD/build/bench/fixed_clock_run" "$dir" "$n")
else
  n=10000000
  cmd=("$PWD/build/main_EUp")
fi
(cd "$dir" && /usr/bin/time -v "${cmd[@]}" >console.txt 2>time.txt) || { cat "$dir/time.txt"; exit 1; }
wall=$(grep 'Elapsed (wall clock)' "$dir/time.txt" | awk '{print $NF}')
secs=$(echo "$wall" | awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }')
rss=$(grep 'Maximum resident set size' "$dir/time.txt" | awk '{print $NF}')
echo "run directory:   $dir"
echo "events:          $n"
echo "wall time:       ${secs} s"
echo "events/second:   $(awk -v n="$n" -v s="$secs" 'BEGIN { printf "%.0f", n / s }')"
echo "peak memory:     $((rss / 1024)) MB"
