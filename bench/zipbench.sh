#!/usr/bin/env bash
# Builds and runs the ZIP benchmark: ./bench/zipbench.sh [work-folder]. Needs zip and 7z.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j4 --target zipbench zipdll
exec build/bin/zipbench "$@"
