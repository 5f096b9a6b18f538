#!/usr/bin/env bash
# The road through the progress window beside the bare Add, in one run:
#
#   bench/windowbench.sh [--before PROGRAM-FOLDER] [--large COUNT MIB] [--mixed MIB] [--runs N]
#                        [work-folder]
#
# For a mixed tree at level 6 and large files at level 0 it times
#   bare    one Add of the folder entry through the ZIP component alone (zipbench --folder-entry)
#   window  the real quillbox under Xvfb with the folder on its command line: from the Enter
#           that starts the work to the report box
# and prints their ratio, beside the processor seconds of each (less disturbed by other work on
# the machine), then zip, 7z and pigz (on a tar) on the mixed tree beside this build's window
# road, then the time from a click on Cancel until the Add has returned and the progress
# window is hidden.
# --before names the program folder of another build (quillbox, ZIPDLL.DLL and zipbench side by
# side), measured in the same run for comparison. Each figure is the run of least wall time of
# --runs runs (default 2), bare and window taken in turn. Needs Xvfb, xdotool and bc.
set -euo pipefail
cd "$(dirname "$0")/.."

before=""
large_count=2
large_mib=1024
mixed_mib=300
runs=2
work=""
while [ $# -gt 0 ]; do
    case $1 in
    --before) before=$(cd "$2" && pwd); shift 2 ;;
    --large) large_count=$2 large_mib=$3; shift 3 ;;
    --mixed) mixed_mib=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) work=$1; shift ;;
    esac
done
for tool in Xvfb xdotool zip 7z pigz; do
    command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j4 --target quillbox zipdll zipbench windowcorpus >/dev/null
after=$(pwd)/build/bin

work=${work:-$(mktemp -d)}
mkdir -p "$work"
work=$(cd "$work" && pwd)
xvfb=""
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work/mixed" "$work/large" "$work/config" "$work"/*.zip "$work"/peak-*
}
trap cleanup EXIT

echo "Making the trees in $work ..."
rm -rf "$work/mixed" "$work/large" "$work"/peak-*
"$after/windowcorpus" mixed "$work/mixed" "$mixed_mib"
"$after/windowcorpus" large "$work/large" "$large_count" "$large_mib"
echo "  mixed: $(du -sm "$work/mixed" | cut -f1) MiB in $(find "$work/mixed" -type f | wc -l) files"
echo "  large: $large_count files of $large_mib MiB"

. tests/e2e/e2e_support.sh
start_xserver "$work"
export DISPLAY=$display
export QT_QPA_PLATFORM=xcb

now() { date +%s.%N; }
# True while quillbox runs (an ended one stays a zombie until it is waited for).
# Read without starting a process: a ps every few milliseconds takes processor time from the work
# being timed.
alive() {
    local line
    { read -r line <"/proc/$pid/stat"; } 2>/dev/null || return 1
    line=${line##*) }
    [ "${line:0:1}" != Z ]
}
elapsed() { echo "$2 - $1" | bc -l; }

# Prints the id of the first visible window whose title matches, waiting up to $2 seconds.
wait_window() {
    local until=$(( $(date +%s) + ${2:-30} ))
    while [ "$(date +%s)" -le "$until" ]; do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) || true
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.01
    done
    return 1
}

# A settings store that gives the compression level.
settings() {
    rm -rf "$work/config"
    mkdir -p "$work/config/Quillbox"
    printf '[Settings]\nn0=1\nn1=%s\nn2=1\n' "$1" >"$work/config/Quillbox/Quillbox.conf"
}

# Processor seconds (user and system) that /usr/bin/time wrote to $work/cpu.
cpu() { awk '{ print $1 + $2 }' "$work/cpu"; }

# bare FOLDER TREE LEVEL: seconds of one Add of the folder entry, wall and processor.
bare() {
    rm -f "$work/bare.zip"
    local start end
    start=$(now)
    (cd "$work" && /usr/bin/time -o "$work/cpu" -f "%U %S" \
        "$1/zipbench" --folder-entry "$work/bare.zip" "$2" "$3")
    end=$(now)
    rm -f "$work/bare.zip"
    echo "$(elapsed "$start" "$end") $(cpu)"
}

# Starts quillbox of FOLDER on TREE at LEVEL and waits for its main window; sets $pid.
start_quillbox() {
    settings "$3"
    rm -f "$work/win.zip"
    (cd "$work" && XDG_CONFIG_HOME="$work/config" exec /usr/bin/time -o "$work/cpu" -f "%U %S %M" \
        "$1/quillbox" "$work/$2") &
    pid=$!
    local main
    main=$(wait_window '^Quillbox [0-9]') || { echo "no main window" >&2; exit 1; }
    xdotool windowfocus --sync "$main"
    xdotool type --delay 5 "win"
}

# Closes every box that comes until quillbox ends (the report box is the last; one before it is
# a message of the component); prints when the last one appeared.
close_boxes() {
    local last="" box
    while :; do
        box=""
        # Looked for every 50 ms: each look starts a process, and looking more often would take
        # the processor from the work being timed.
        while alive; do
            box=$(xdotool search --onlyvisible --name '^Quillbox$' 2>/dev/null | head -1) || true
            [ -n "$box" ] && break
            sleep 0.05
        done
        [ -n "$box" ] || break
        last=$(now)
        xdotool windowfocus --sync "$box" 2>/dev/null || true
        xdotool key Return
        while alive; do
            [ "$(xdotool search --onlyvisible --name '^Quillbox$' 2>/dev/null | head -1)" = "$box" ] || break
            sleep 0.01
        done
    done
    wait "$pid" || true
    echo "$last"
}

# window FOLDER TREE LEVEL: seconds from Enter to the report box, and processor seconds of the
# whole program.
window() {
    start_quillbox "$@"
    local start end
    start=$(now)
    xdotool key Return
    end=$(close_boxes)
    [ -f "$work/win.zip" ] || { echo "window road made no archive" >&2; exit 1; }
    # Peak resident memory of the program, the largest of the runs of this build and tree.
    local kib
    kib=$(awk '{ print $3 }' "$work/cpu")
    [ "$kib" -gt "$(cat "$work/peak-$2" 2>/dev/null || echo 0)" ] && echo "$kib" >"$work/peak-$2"
    rm -f "$work/win.zip"
    echo "$(elapsed "$start" "$end") $(cpu)"
}

# cancel FOLDER: seconds from Cancel, half a second into an Add of the mixed tree, until the
# progress window is hidden after the Add returned; the box that says nothing was added follows.
cancel() {
    start_quillbox "$1" mixed 6
    xdotool key Return
    local progress start end
    progress=$(wait_window '^Progress$') || { echo "no progress window" >&2; exit 1; }
    sleep 0.5
    xdotool windowfocus --sync "$progress" 2>/dev/null || true
    start=$(now)
    xdotool key space
    # The progress window is hidden as soon as the cancelled Add has returned.
    while [ -n "$(xdotool search --onlyvisible --name '^Progress$' 2>/dev/null | head -1)" ]; do
        sleep 0.005
    done
    end=$(now)
    wait_window '^Quillbox$' 60 >/dev/null || { echo "no box after Cancel" >&2; exit 1; }
    close_boxes >/dev/null
    rm -f "$work/win.zip"
    elapsed "$start" "$end"
}

# Of two results "wall processor", the one of less wall time; either may be empty (a failed run).
better() {
    if [ -z "$2" ]; then
        echo "$1"
    elif [ -z "$1" ] || [ "$(echo "${2% *} < ${1% *}" | bc -l)" = 1 ]; then
        echo "$2"
    else
        echo "$1"
    fi
}

builds=()
[ -n "$before" ] && builds+=("before:$before")
builds+=("after:$after")

printf '\n%-8s %-26s %8s %8s %7s   %8s %8s %7s\n' build work "bare s" "window s" ratio \
    "bare cpu" "win cpu" ratio
for b in "${builds[@]}"; do
    name=${b%%:*} folder=${b#*:}
    for job in "mixed 6" "large 0"; do
        set -- $job
        what="$1 ${mixed_mib} MiB, level $2"
        [ "$1" = large ] && what="$1 ${large_count}x${large_mib} MiB, level $2"
        # Interleaved, so that a burst of load elsewhere on the machine hits both alike.
        tb="" tw=""
        for _ in $(seq "$runs"); do
            tb=$(better "$tb" "$(bare "$folder" "$1" "$2" || true)")
            tw=$(better "$tw" "$(window "$folder" "$1" "$2" || true)")
        done
        [ "$name" = after ] && [ "$1" = mixed ] && after_mixed_window=${tw% *}
        printf '%-8s %-26s %8.2f %8.2f %6.3fx   %8.2f %8.2f %6.3fx\n' "$name" "$what" \
            "${tb% *}" "${tw% *}" "$(echo "${tw% *} / ${tb% *}" | bc -l)" \
            "${tb#* }" "${tw#* }" "$(echo "${tw#* } / ${tb#* }" | bc -l)"
    done
done
for tree in mixed large; do
    [ -f "$work/peak-$tree" ] && printf 'peak memory of the window road, %s: %d MiB\n' "$tree" \
        $(( $(cat "$work/peak-$tree") / 1024 ))
done

# The peers on the same mixed tree at level 6: the window road of this build beside them.
peer() {
    local start end
    start=$(now)
    (cd "$work" && bash -c "$1") >/dev/null 2>&1
    end=$(now)
    elapsed "$start" "$end"
}
printf '\n%-34s %8s %10s %s\n' "mixed ${mixed_mib} MiB, level 6" "wall s" "size" "window road / this"
for p in "zip:rm -f p.zip; zip -q -r -6 p.zip mixed" \
         "7z a -tzip:rm -f p.zip; 7z a -tzip -mx=6 p.zip mixed" \
         "pigz -p $(nproc) on a tar:tar -cf - mixed | pigz -6 -p $(nproc) > p.tgz"; do
    best=""
    for _ in $(seq "$runs"); do
        t=$(peer "${p#*:}")
        if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
    done
    size=""
    for f in "$work/p.zip" "$work/p.tgz"; do
        [ -f "$f" ] && size=$(stat -c %s "$f")
    done
    rm -f "$work/p.zip" "$work/p.tgz"
    printf '%-34s %8.2f %10s %6.3fx\n' "${p%%:*}" "$best" "$size" \
        "$(echo "${after_mixed_window:-0} / $best" | bc -l)"
done

printf '\n%-8s %s\n' build "Cancel to the progress window hidden after the Add (best, worst of $runs)"
for b in "${builds[@]}"; do
    name=${b%%:*} folder=${b#*:}
    all=()
    for _ in $(seq "$runs"); do
        t=$(cancel "$folder" || true)
        [ -n "$t" ] && all+=("$t")
    done
    sorted=$(printf '%s\n' "${all[@]}" | sort -g)
    printf '%-8s %.3f s, %.3f s\n' "$name" "$(echo "$sorted" | head -1)" "$(echo "$sorted" | tail -1)"
done
