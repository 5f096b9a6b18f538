#!/usr/bin/env bash
# Builds and runs the benchmark of compression on every core, with the module of an older
# commit beside this one's: ./bench/parbench.sh [older-commit] [work-folder]
# Needs zip, 7z and pigz (scripts/packages.sh, BENCH_PACKAGES).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
ensure_packages $BUILD_PACKAGES zip p7zip-full $BENCH_PACKAGES
base=${1:-7264d25}
work=${2:-}
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j4 --target parbench zipdll >/dev/null
before=build/parbench-before
rm -rf "$before"
mkdir -p "$before/src" "$before/bin"
git archive "$base" | tar -x -C "$before/src"
cmake -S "$before/src" -B "$before/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$before/build" -j4 --target zipdll >/dev/null
cp "$before/build/bin/ZIPDLL.DLL" "$before/bin/"
exec build/bin/parbench --before "$before/bin" ${work:+"$work"}
