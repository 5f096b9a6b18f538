#!/usr/bin/env bash
# The road through the progress window beside the bare Add, in one run:
#
#   bench/windowbench.sh [--before PROGRAM-FOLDER] [--mixed MIB] [--many MIB COUNT]
#                        [--large COUNT MIB] [--entries COUNT KIB] [--runs N] [work-folder]
#
# For each kind of work below it times
#   bare    the same Adds through the ZIP component alone (zipbench), with the time zone named
#           as quillbox names it for itself
#   window  the real quillbox under Xvfb with the tree or the files on its command line
# each from its start (for the window road, the Enter that starts the work) until the archive is
# put in place for the last time (renamed over the old one, or linked in when it is new), seen
# through inotify, so that nothing asks the X server anything while the work runs; and it prints
# their ratio beside the processor seconds of each over that time:
#   mixed    one folder entry: text and noise files of many sizes, level 6
#   many     one folder entry: COUNT small files (default 3000) beside a mixed tree, level 6;
#            goal: window at most 1.15x bare
#   large    one folder entry: large noise files, level 0
#   entries  COUNT files (default 1000 of 3 KiB) on the command line, one Add each, level 6;
#            goal: window at most 1.25x bare
# Then zip, 7z and pigz (on a tar) on the mixed and many trees beside this build's window road
# (goal on the many tree: the window road within 1.5x of pigz), then the time from a click on
# Cancel until the Add has returned and the progress window is hidden.
# --before names the program folder of another build (quillbox, ZIPDLL.DLL and zipbench side by
# side), measured in the same run for comparison. Each figure is the run of least wall time of
# --runs runs (default 2), bare and window taken in turn. Needs Xvfb, xdotool, zip, 7z, pigz and
# bc.
set -euo pipefail
cd "$(dirname "$0")/.."

before=""
mixed_mib=300
many_mib=300
many_count=3000
large_count=2
large_mib=1024
entries_count=1000
entries_kib=3
runs=2
work=""
while [ $# -gt 0 ]; do
    case $1 in
    --before) before=$(cd "$2" && pwd); shift 2 ;;
    --mixed) mixed_mib=$2; shift 2 ;;
    --many) many_mib=$2 many_count=$3; shift 3 ;;
    --large) large_count=$2 large_mib=$3; shift 3 ;;
    --entries) entries_count=$2 entries_kib=$3; shift 3 ;;
    --runs) runs=$2; shift 2 ;;
    *) work=$1; shift ;;
    esac
done
for tool in Xvfb xdotool zip 7z pigz bc; do
    command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j4 --target quillbox zipdll zipbench windowcorpus archivewatch >/dev/null
after=$(pwd)/build/bin

work=${work:-$(mktemp -d)}
mkdir -p "$work"
work=$(cd "$work" && pwd)
xvfb=""
watcher=""
cleanup() {
    [ -n "$watcher" ] && kill "$watcher" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work/mixed" "$work/many" "$work/large" "$work/entries" "$work/entries.list" \
        "$work/config" "$work"/*.zip "$work"/peak-* "$work/watched"
}
trap cleanup EXIT

echo "Making the trees in $work ..."
rm -rf "$work/mixed" "$work/many" "$work/large" "$work/entries" "$work"/peak-*
"$after/windowcorpus" mixed "$work/mixed" "$mixed_mib"
"$after/windowcorpus" many "$work/many" "$many_mib" "$many_count"
"$after/windowcorpus" large "$work/large" "$large_count" "$large_mib"
"$after/windowcorpus" entries "$work/entries" "$entries_count" "$entries_kib"
find "$work/entries" -type f | sort >"$work/entries.list"
for tree in mixed many entries; do
    echo "  $tree: $(du -sm "$work/$tree" | cut -f1) MiB in $(find "$work/$tree" -type f | wc -l) files"
done
echo "  large: $large_count files of $large_mib MiB"

. tests/e2e/e2e_support.sh
start_xserver "$work"
export DISPLAY=$display
export QT_QPA_PLATFORM=xcb
ticks_per_second=$(getconf CLK_TCK)
bare_tz=${TZ-:/etc/localtime}

now() { date +%s.%N; }
elapsed() { echo "$2 - $1" | bc -l; }
# True while quillbox runs (an ended one stays a zombie until it is waited for).
# Read without starting a process: a ps every few milliseconds takes processor time from the work
# being timed.
alive() {
    local line
    { read -r line <"/proc/$pid/stat"; } 2>/dev/null || return 1
    line=${line##*) }
    [ "${line:0:1}" != Z ]
}
# Processor time of a process and all its threads so far, in clock ticks.
ticks() {
    local line
    read -r line <"/proc/$1/stat"
    line=${line##*) }
    set -- $line
    echo $(( ${12} + ${13} ))
}

# Starts watching FOLDER until NAME has been put in place COUNT times; wait_placed waits for the
# last one and sets placed to its time, or to nothing when it did not come. Both in the same
# shell: only it can wait for the watcher.
watch_archive() {
    rm -f "$work/watched"
    "$after/archivewatch" "$1" "$2" "$3" 300 >"$work/watched" &
    watcher=$!
    until [ -s "$work/watched" ]; do sleep 0.01; done
}
wait_placed() {
    wait "$watcher" || true
    watcher=""
    placed=$(sed -n 2p "$work/watched")
}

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

# The command-line arguments of a kind of work, into the array args; the folder its archive is
# made in, into target, and the number of Adds, into adds.
work_of() {
    if [ "$1" = entries ]; then
        mapfile -t args <"$work/entries.list"
        target=$work/entries adds=${#args[@]}
    else
        args=("$work/$1")
        target=$work adds=1
    fi
}

# bare FOLDER WORK LEVEL: wall and processor seconds of the same Adds through the component alone.
bare() {
    rm -f "$work/bare.zip"
    local mode=(--folder-entry "$work/bare.zip" "$2" "$3")
    [ "$2" = entries ] && mode=(--file-entries "$work/bare.zip" "$work/entries.list" "$3")
    local args target adds
    work_of "$2"
    watch_archive "$work" bare.zip "$adds"
    local start end
    start=$(now)
    (cd "$work" && TZ=$bare_tz /usr/bin/time -o "$work/cpu" -f "%U %S" "$1/zipbench" "${mode[@]}")
    wait_placed
    end=$placed
    rm -f "$work/bare.zip"
    [ -n "$end" ] || return 1
    echo "$(elapsed "$start" "$end") $(cpu)"
}

# Starts quillbox of FOLDER at LEVEL with the given arguments and waits for its main window;
# sets $pid (of /usr/bin/time) and $qpid (of quillbox).
start_quillbox() {
    local folder=$1 level=$2
    shift 2
    settings "$level"
    rm -f "$work/win.zip" "$work/entries/win.zip"
    (cd "$work" && XDG_CONFIG_HOME="$work/config" exec /usr/bin/time -o "$work/cpu" -f "%U %S %M" \
        "$folder/quillbox" "$@") &
    pid=$!
    local main
    main=$(wait_window '^Quillbox [0-9]' 120) || { echo "no main window" >&2; exit 1; }
    qpid=$(cat "/proc/$pid/task/$pid/children" 2>/dev/null || pgrep -P "$pid")
    qpid=${qpid%% *}
    xdotool windowfocus --sync "$main"
    xdotool type --delay 5 "win"
}

# Closes every box that comes until quillbox ends (the report box is the last; one before it is
# a message of the component); prints when the last one appeared.
close_boxes() {
    local last="" box
    while :; do
        box=""
        # Looked for every 50 ms: each look starts a process.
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

# window FOLDER WORK LEVEL: wall seconds from Enter until the archive is last put in place, and
# the program's processor seconds over that time.
window() {
    local args target adds
    work_of "$2"
    start_quillbox "$1" "$3" "${args[@]}"
    watch_archive "$target" win.zip "$adds"
    local start end t0 t1
    t0=$(ticks "$qpid")
    start=$(now)
    xdotool key Return
    wait_placed
    end=$placed
    t1=$(ticks "$qpid")
    close_boxes >/dev/null
    [ -n "$end" ] && [ -f "$target/win.zip" ] || { echo "window road made no archive" >&2; return 1; }
    # Peak resident memory of the program, the largest of the runs of this build and work.
    local kib
    kib=$(awk '{ print $3 }' "$work/cpu")
    [ "$kib" -gt "$(cat "$work/peak-$2" 2>/dev/null || echo 0)" ] && echo "$kib" >"$work/peak-$2"
    rm -f "$target/win.zip"
    echo "$(elapsed "$start" "$end") $(echo "($t1 - $t0) / $ticks_per_second" | bc -l)"
}

# cancel FOLDER: seconds from Cancel, half a second into an Add of the mixed tree, until the
# progress window is hidden after the Add returned; the box that says nothing was added follows.
cancel() {
    start_quillbox "$1" 6 "$work/mixed"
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

# "met" or "MISSED" for a ratio against a goal, nothing without a goal.
verdict() {
    [ -n "$2" ] || return 0
    if [ "$(echo "$1 <= $2" | bc -l)" = 1 ]; then echo "<=$2 met"; else echo "<=$2 MISSED"; fi
}

builds=()
[ -n "$before" ] && builds+=("before:$before")
builds+=("after:$after")

declare -A after_window
printf '\n%-7s %-34s %7s %8s %7s %-12s %8s %7s %7s\n' build work "bare s" "window s" ratio goal \
    "bare cpu" "win cpu" ratio
for b in "${builds[@]}"; do
    name=${b%%:*} folder=${b#*:}
    for job in "mixed 6" "many 6" "large 0" "entries 6"; do
        set -- $job
        goal=""
        case $1 in
        mixed) what="mixed $mixed_mib MiB" ;;
        many) what="many $many_mib MiB, $many_count small" goal=1.15 ;;
        large) what="large ${large_count}x$large_mib MiB" ;;
        entries) what="entries ${entries_count}x$entries_kib KiB" goal=1.25 ;;
        esac
        what="$what, level $2"
        # Interleaved, so that a burst of load elsewhere on the machine hits both alike.
        tb="" tw=""
        for _ in $(seq "$runs"); do
            tb=$(better "$tb" "$(bare "$folder" "$1" "$2" || true)")
            tw=$(better "$tw" "$(window "$folder" "$1" "$2" || true)")
        done
        if [ -z "$tb" ] || [ -z "$tw" ]; then
            printf '%-7s %-34s every run failed\n' "$name" "$what"
            continue
        fi
        [ "$name" = after ] && after_window[$1]=${tw% *}
        ratio=$(echo "${tw% *} / ${tb% *}" | bc -l)
        printf '%-7s %-34s %7.2f %8.2f %6.3fx %-12s %8.2f %7.2f %6.3fx\n' "$name" "$what" \
            "${tb% *}" "${tw% *}" "$ratio" "$(verdict "$ratio" "$goal")" \
            "${tb#* }" "${tw#* }" "$(echo "${tw#* } / ${tb#* }" | bc -l)"
    done
done
for job in mixed many large entries; do
    [ -f "$work/peak-$job" ] && printf 'peak memory of the window road, %s: %d MiB\n' "$job" \
        $(( $(cat "$work/peak-$job") / 1024 ))
done

# The peers on the same trees at level 6: the window road of this build beside them.
peer() {
    local start end
    start=$(now)
    (cd "$work" && bash -c "$1") >/dev/null 2>&1
    end=$(now)
    elapsed "$start" "$end"
}
for tree in mixed many; do
    printf '\n%-34s %8s %10s %-18s %s\n' "$tree tree, level 6" "wall s" "size" \
        "window road / this" goal
    for p in "zip:rm -f p.zip; zip -q -r -6 p.zip $tree" \
             "7z a -tzip:rm -f p.zip; 7z a -tzip -mx=6 p.zip $tree" \
             "pigz -p $(nproc) on a tar:tar -cf - $tree | pigz -6 -p $(nproc) > p.tgz"; do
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
        goal=""
        [ "$tree" = many ] && [ "${p%% *}" = pigz ] && goal=1.5
        ratio=$(echo "${after_window[$tree]:-0} / $best" | bc -l)
        printf '%-34s %8.2f %10s %17.3fx %s\n' "${p%%:*}" "$best" "$size" "$ratio" \
            "$(verdict "$ratio" "$goal")"
    done
done

printf '\n%-8s %s\n' build "Cancel to the progress window hidden after the Add (best, worst of $runs)"
for b in "${builds[@]}"; do
    name=${b%%:*} folder=${b#*:}
    all=()
    for _ in $(seq "$runs"); do
        t=$(cancel "$folder" || true)
        [ -n "$t" ] && all+=("$t")
    done
    if [ ${#all[@]} -eq 0 ]; then
        printf '%-8s no run finished\n' "$name"
        continue
    fi
    sorted=$(printf '%s\n' "${all[@]}" | sort -g)
    printf '%-8s %.3f s, %.3f s\n' "$name" "$(echo "$sorted" | head -1)" "$(echo "$sorted" | tail -1)"
done
