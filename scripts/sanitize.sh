#!/usr/bin/env bash
# Builds the logic and stand-in test programs (wire, core, data, chart, the
# Chan engine and the stand-in) with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-asan/ and runs them; any report fails
# the run. About nine minutes to build on two cores. Not part of CI (it would
# take the run past its time); run it before calling a change to those
# layers done. Usage: scripts/sanitize.sh [gtest arguments, e.g. --gtest_repeat=3]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${PELLOQ_ASAN_BUILD_DIR:-build-asan}
flags="-O1 -g -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPELLOQ_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS_DEBUG="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
fi
programs=(test_wire test_core test_data test_chart test_server_chan test_server)
cmake --build "$build" -j "$(nproc)" --target "${programs[@]}" pelloq-server

export QT_QPA_PLATFORM=offscreen
# Qt and its plugins keep some memory for the life of the process; leaks are
# not what this run looks for.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$build"
status=0
for p in "${programs[@]}"; do
  echo "== $p"
  "./tests/$p" --gtest_brief=1 "$@" || status=1
done
exit $status
