#!/usr/bin/env bash
# Builds the libFuzzer target of the frame reader with clang and runs it.
# Usage: scripts/fuzz.sh [SECONDS]   (default 60). Not part of CI.
set -euo pipefail
seconds=${1:-60}
cd "$(dirname "$0")/.."

missing=()
command -v clang++ >/dev/null 2>&1 || missing+=(clang)
dpkg -s libclang-rt-14-dev >/dev/null 2>&1 || missing+=(libclang-rt-14-dev)
if ((${#missing[@]})); then
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi

build=build-fuzz
out=fuzz-out
if [[ ! -f $build/CMakeCache.txt ]]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPELLOQ_FUZZ=ON
fi
cmake --build "$build" -j2 --target chunk_accumulator_fuzz chunk_accumulator_seeds

mkdir -p "$out/corpus" "$out/crashes"
"$build/fuzz/chunk_accumulator_seeds" "$out/corpus"

log="$out/fuzz.log"
status=0
"$build/fuzz/chunk_accumulator_fuzz" "$out/corpus" -max_total_time="$seconds" \
  -rss_limit_mb=2048 -dict=fuzz/chunk_accumulator.dict -print_final_stats=1 \
  -artifact_prefix="$out/crashes/" >"$log" 2>&1 || status=$?

execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
rss=$(grep -o 'stat::peak_rss_mb: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
crashes=$(find "$out/crashes" -type f | wc -l)
echo "seconds:    $seconds"
echo "executions: ${execs:-unknown}"
echo "crashes:    $crashes (artifacts in $out/crashes, log in $log)"
echo "peak RSS:   ${rss:-unknown} MB"
exit "$status"
