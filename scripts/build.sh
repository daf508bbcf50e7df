#!/usr/bin/env bash
# Configures and builds everything into build/ (or $PELLOQ_BUILD_DIR); only
# the targets in $PELLOQ_BUILD_TARGETS when that is set.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${PELLOQ_BUILD_DIR:-build}
if [ ! -f "$build_dir/build.ninja" ]; then
  # Optimised without debug information: a third less compile time and far
  # smaller objects to link on the 2-core CI machine. Configure a directory
  # of your own with RelWithDebInfo to debug.
  # CI sets PELLOQ_WARNINGS_AS_ERRORS=ON.
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_COMPILE_WARNING_AS_ERROR="${PELLOQ_WARNINGS_AS_ERRORS:-OFF}" "$@"
fi
# shellcheck disable=SC2086 # a list of target names
cmake --build "$build_dir" -j "$(nproc)" ${PELLOQ_BUILD_TARGETS:+--target $PELLOQ_BUILD_TARGETS}
