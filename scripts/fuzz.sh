#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each in turn, then prints
# per target the executions, the seconds and the crashes. Not part of CI.
# Usage: scripts/fuzz.sh [SECONDS | runs=N] [TARGET...]
#   SECONDS  time per target (default 60); runs=N: N executions per target
#   TARGET   some of the targets below (default: all)
# Exits non-zero when a target crashed, hung, ran out of memory or did not run.
set -euo pipefail
limit=${1:-60}
shift || true
cd "$(dirname "$0")/.."

all=(chunk_accumulator_fuzz chan_store_fuzz quote_reply_fuzz preferences_fuzz session_file_fuzz
     market_files_fuzz)
targets=("$@")
((${#targets[@]})) || targets=("${all[@]}")
# Seeds: a program that writes them, or a folder of them.
declare -A seeder=([chunk_accumulator_fuzz]=chunk_accumulator_seeds
                   [chan_store_fuzz]=chan_store_seeds
                   [market_files_fuzz]=market_files_seeds)
declare -A seed_dir=([quote_reply_fuzz]=fuzz/seeds/quote_reply
                     [preferences_fuzz]=fuzz/seeds/preferences
                     [session_file_fuzz]=fuzz/seeds/session_file)
declare -A dict=([chunk_accumulator_fuzz]=fuzz/chunk_accumulator.dict
                 [chan_store_fuzz]=fuzz/chan_store.dict
                 [quote_reply_fuzz]=fuzz/quote_reply.dict
                 [preferences_fuzz]=fuzz/preferences.dict
                 [market_files_fuzz]=fuzz/market_files.dict)

if [[ $limit =~ ^runs=([0-9]+)$ ]]; then
  budget=(-runs="${BASH_REMATCH[1]}")
elif [[ $limit =~ ^[0-9]+$ ]]; then
  budget=(-max_total_time="$limit")
else
  echo "usage: $0 [SECONDS | runs=N] [TARGET...]" >&2
  exit 2
fi
for t in "${targets[@]}"; do
  [[ " ${all[*]} " == *" $t "* ]] || { echo "unknown target $t (known: ${all[*]})" >&2; exit 2; }
done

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
programs=("${targets[@]}")
for t in "${targets[@]}"; do [[ -n ${seeder[$t]:-} ]] && programs+=("${seeder[$t]}"); done
cmake --build "$build" -j"${FUZZ_JOBS:-2}" --target "${programs[@]}"

failed=0
rows=()
for t in "${targets[@]}"; do
  dir=$out/$t
  mkdir -p "$dir/corpus" "$dir/crashes"
  if [[ -n ${seeder[$t]:-} ]]; then
    "$build/fuzz/${seeder[$t]}" "$dir/corpus" >/dev/null
  else
    cp -n "${seed_dir[$t]}"/* "$dir/corpus/"
  fi
  options=("${budget[@]}" -rss_limit_mb=2048 -timeout=25 -print_final_stats=1
           -artifact_prefix="$dir/crashes/")
  [[ -n ${dict[$t]:-} ]] && options+=(-dict="${dict[$t]}")
  echo "== $t ${options[*]}"
  before=$(find "$dir/crashes" -type f | wc -l)
  start=$(date +%s)
  status=0
  "$build/fuzz/$t" "$dir/corpus" "${options[@]}" >"$dir/fuzz.log" 2>&1 || status=$?
  seconds=$(($(date +%s) - start))
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/fuzz.log" |
    grep -o '[0-9]*$' || true)
  rss=$(grep -o 'stat::peak_rss_mb: *[0-9]*' "$dir/fuzz.log" | grep -o '[0-9]*$' || true)
  crashes=$(($(find "$dir/crashes" -type f | wc -l) - before))
  if ((status != 0 || crashes > 0)); then
    failed=1
    echo "   exit $status, $crashes new artifact(s) in $dir/crashes; log $dir/fuzz.log"
    grep -m3 -E '^==[0-9]+==ERROR|runtime error|deadly signal' "$dir/fuzz.log" || true
  fi
  rows+=("$(printf '%-24s %12s %8s %8s %10s' "$t" "${execs:-?}" "$seconds" "$crashes" \
    "${rss:-?}")")
done

printf '%-24s %12s %8s %8s %10s\n' target executions seconds crashes "RSS (MB)"
printf '%s\n' "${rows[@]}"
exit "$failed"
