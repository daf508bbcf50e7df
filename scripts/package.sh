#!/usr/bin/env bash
# Installs what is missing, builds the installed programs and the icon into
# build/ (or $PELLOQ_BUILD_DIR) and makes the Debian package
# pelloq_VERSION+BUILD_ARCH.deb here, at the top of the repository.
#   then: apt install ./pelloq_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
PELLOQ_BUILD_TARGETS="pelloq pelloq-cli pelloq-server pelloq_icons" bash scripts/build.sh
build_dir=${PELLOQ_BUILD_DIR:-build}
rm -f pelloq_*.deb
cpack --config "$build_dir/CPackConfig.cmake" -B "$build_dir/package"
mv "$build_dir"/package/pelloq_*.deb .
ls pelloq_*.deb
