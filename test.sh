#!/usr/bin/env bash
# Builds everything with its tests and runs them all. Exit status is non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/packages.sh
ensure_packages $BUILD_PACKAGES $TEST_PACKAGES

BUILD_DIR=${BUILD_DIR:-build}
WERROR=OFF
[ "${CI:-}" = "true" ] && WERROR=ON
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DQB_BUILD_TESTS=ON -DQB_WERROR=$WERROR >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"

config_home=$(mktemp -d)
trap 'rm -rf "$config_home"' EXIT
export QT_QPA_PLATFORM=offscreen
export XDG_CONFIG_HOME="$config_home"
cd "$BUILD_DIR"
ctest --output-on-failure -j"$(nproc)"
