#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
build_dir=${PELLOQ_BUILD_DIR:-build}
export QT_QPA_PLATFORM=offscreen
cd "$build_dir"

# Tests that start a stand-in server write their names here (the harness
# does), to be run a second time below.
stand_in_list="$PWD/stand-in-tests.txt"
rm -f "$stand_in_list"
PELLOQ_STAND_IN_TEST_LIST="$stand_in_list" ctest --output-on-failure -j "$(nproc)" --timeout 600

# The same tests again with the machine's clock inside the morning session
# (09:50 China time on a Tuesday that is no holiday): a test must not pass
# only because the market happened to be closed when it ran. The video
# pipeline does not run under faketime and is left out.
if [ -s "$stand_in_list" ]; then
  regex=$(sort -u "$stand_in_list" | grep -v '^Video' | sed 's/[][\\.*^$+?(){}|/]/\\&/g' |
    paste -sd'|')
  echo "Tests that start a stand-in, again at 09:50 China time:"
  TZ=UTC DONT_FAKE_MONOTONIC=1 faketime -f "@2026-12-15 01:50:00" \
    ctest --output-on-failure -j "$((2 * $(nproc)))" --timeout 600 -R "^($regex)\$"
fi
