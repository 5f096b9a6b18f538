#!/usr/bin/env bash
# What one Add costs, the module of an older commit beside this tree's, in one run:
#   ./bench/addcost_bench.sh [before-commit] [work-folder]
# Builds the compression module of before-commit (default: the last one whose archive source
# rewrote the whole archive at every Add) in a build folder of its own, and this tree's in build/.
# As root it also makes a 6 GiB XFS image with reflink (mkfs.xfs, package xfsprogs), mounts it
# through a loop device and measures the 1 GiB archive there too.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
ensure_packages $BUILD_PACKAGES zip $BENCH_PACKAGES || true
before=${1:-7264d25}
work=${2:-${TMPDIR:-/tmp}/addcost_bench}
old=$work.before
rm -rf "$old" && mkdir -p "$old/src"
git archive "$before" | tar -x -C "$old/src"
cmake -S "$old/src" -B "$old/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$old/build" -j4 --target zipdll >/dev/null
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j4 --target addcost_bench zipdll >/dev/null

other=()
image=$work.xfs.img
mountpoint=$work.xfs
cleanup() {
    if mountpoint -q "$mountpoint" 2>/dev/null; then umount "$mountpoint"; fi
    rm -rf "$image" "$mountpoint" "$old"
}
trap cleanup EXIT
if command -v mkfs.xfs >/dev/null; then
    rm -f "$image" && truncate -s 6G "$image"
    mkdir -p "$mountpoint"
    if mkfs.xfs -q -f -m reflink=1 "$image" && mount -o loop "$image" "$mountpoint"; then
        other=(--other-fs "$mountpoint")
    else
        echo "No XFS image: mounting it failed (see above)."
    fi
else
    echo "No XFS image: mkfs.xfs is missing (package xfsprogs)."
fi
echo "before: $before ($(git log -1 --format=%s "$before"))"
echo "after:  this tree"
echo
build/bin/addcost_bench --before "$old/build/bin" --after build/bin "${other[@]}" "$work"
