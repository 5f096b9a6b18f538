#!/usr/bin/env bash
# Builds what is needed and starts Quillbox (or, with "lanternfold" first, the wizard).
set -euo pipefail
cd "$(dirname "$0")"
. scripts/packages.sh
ensure_packages $BUILD_PACKAGES

program=quillbox
if [ "${1:-}" = "lanternfold" ]; then
    program=lanternfold
    shift
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"

if [ ! -x "build/bin/$program" ]; then
    echo "$program is not built yet." >&2
    exit 1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    # The hint below must work here: as root this installs xvfb-run, otherwise it prints the line.
    command -v xvfb-run >/dev/null || ensure_packages xvfb xauth || true
    echo "No display found. Run it under a virtual X server instead:" >&2
    hint="./run.sh"
    [ "$program" = lanternfold ] && hint+=" lanternfold"
    echo "  xvfb-run -a $hint $*" >&2
    exit 1
fi
exec "build/bin/$program" "$@"
