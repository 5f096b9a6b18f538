#!/usr/bin/env bash
# Lanternfold killed during Finish, as a crash or a power cut meets it. The wizard turns an
# archive of some thousands of entries into a self-extractor with Debian's unzipsfx as the stub
# and is killed with SIGKILL at a table of moments after it opened the archive to copy it. After
# every kill the archive must be byte for byte as it was, no temporary copy may be left in the
# program folder and nothing but a complete EXE beside the archive. A last run is not killed: its
# EXE must run and extract identical files.
set -euo pipefail
. "$(dirname "$0")/e2e_support.sh"
lanternfold=$1
dictionary=$2
zipcheck=$3

require_tools Xvfb xdpyinfo xdotool zip unzip unzipsfx 7z python3
make_work_folder
# A program folder of its own: the program, the dictionary and the stub side by side.
mkdir -p "$work/prog" "$work/config"
cp "$lanternfold" "$work/prog/lanternfold"
cp "$dictionary" "$work/prog/Quillbox.stm"
cp "$(command -v unzipsfx)" "$work/prog/sfxstub-en.exe"
program_files=$(ls -A "$work/prog")

make_many_files "$work/src"
(cd "$work/src" && zip -qr -0 "$work/pristine.zip" .)

start_xserver "$work"
export DISPLAY="$display"
data="$work/data"

# One run; $1 is the delay in ms after the archive was opened, or "none".
run_once() {
    local delay=$1 label="kill at $1 ms" pid wizard
    [ "$delay" = none ] && label="not killed"
    keep_xserver "$work"
    rm -rf "$data" && mkdir -p "$data"
    rm -f "$work"/prog/TMP* # what an earlier run left is told there
    cp "$work/pristine.zip" "$data/set.zip"
    (cd "$data" && XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb \
        QB_TEST_MESSAGE_LOG="$work/boxes.log" exec "$work/prog/lanternfold" set.zip) 2> >(tee "$work/program.err" >&2) &
    pid=$!
    wizard=$(find_window '^Convert a ZIP archive' 300) ||
        { kill -9 $pid 2>/dev/null; wait $pid || true; no_window "$label" "the wizard did not appear"; return; }
    xdotool windowfocus --sync "$wizard"
    watch_to_kill $pid "$delay" opened "$data/set.zip"
    xdotool key Return # Finish
    await_program $pid "$label"

    local names
    [ "$(ls -A "$work/prog")" = "$program_files" ] ||
        fail "$label" "left in the program folder: $(ls -A "$work/prog" | tr '\n' ' ')"
    names=$(ls -A "$data" | grep -vxE 'set\.zip|set\.exe' || true)
    [ -z "$names" ] || fail "$label" "left beside the archive: $names"
    cmp -s "$data/set.zip" "$work/pristine.zip" || fail "$label" "the archive was changed"
    # Only a complete EXE may stand at its name.
    if [ -e "$data/set.exe" ]; then
        reads_whole "$data/set.exe" || fail "$label" "a partial EXE was left"
        extracts_identical "$data/set.exe" "$work/src" ||
            fail "$label" "the EXE does not extract the files"
    elif [ "$delay" = none ]; then
        fail "$label" "no EXE"
    fi
    echo "$label: $outcome; left: $(ls "$data" | tr '\n' ' ')"
}

for delay in 0 4 10 20 35 60 none; do
    run_once "$delay" || run_once "$delay"
done

[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "lanternfold killed during Finish: passed"
