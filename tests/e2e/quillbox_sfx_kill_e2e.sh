#!/usr/bin/env bash
# Quillbox killed while it turns an archive into a self-extractor, as a crash or a power cut
# meets it. An existing archive of some thousands of entries gets one new file from the command
# line, "self-extracting" is ticked with Debian's unzipsfx as the stub, and the program is killed
# with SIGKILL at a table of moments after the new archive is in place, that is, during the
# self-extracting step. After every kill the archive must read whole with Python's zipfile,
# unzip -t and 7z t, or be gone only because the EXE is complete; no partial EXE and no temporary
# file may be left. A last run is not killed: its EXE must run and extract identical files.
set -euo pipefail
. "$(dirname "$0")/e2e_support.sh"
quillbox=$1
dictionary=$2
zipcheck=$3

require_tools Xvfb xdpyinfo xdotool zip unzip unzipsfx 7z python3
make_work_folder
# A program folder of its own: the program, its module, the dictionary and the DOS stub.
mkdir -p "$work/prog" "$work/config"
cp "$quillbox" "$work/prog/quillbox"
cp "$(dirname "$quillbox")/ZIPDLL.DLL" "$work/prog/ZIPDLL.DLL"
cp "$dictionary" "$work/prog/Quillbox.stm"
cp "$(command -v unzipsfx)" "$work/prog/unzipsfx.exe"

make_many_files "$work/src"
(cd "$work/src" && zip -qr -0 "$work/pristine.zip" .)
echo "the one new file" >"$work/new.txt"
cp -r "$work/src" "$work/expected"
cp "$work/new.txt" "$work/expected/new.txt"
entries_before=$(unzip -Z1 "$work/pristine.zip" | wc -l)

start_xserver "$work"
export DISPLAY="$display"
data="$work/data"

# One run; $1 is the delay in ms after the new archive is in place, or "none".
run_once() {
    local delay=$1 label="kill at $1 ms" pid main inode
    [ "$delay" = none ] && label="not killed"
    keep_xserver "$work"
    rm -rf "$data" && mkdir -p "$data"
    cp "$work/pristine.zip" "$data/big.zip"
    cp -p "$work/new.txt" "$data/new.txt" # the same time stamp makes the same new archive
    inode=$(stat -c %i "$data/big.zip")
    (cd "$data" && XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb \
        QB_TEST_MESSAGE_LOG="$work/boxes.log" exec "$work/prog/quillbox" "$data/new.txt") 2> >(tee "$work/program.err" >&2) &
    pid=$!
    main=$(find_window '^Quillbox [0-9]' 300) ||
        { kill -9 $pid 2>/dev/null; wait $pid || true; no_window "$label" "the main window did not appear"; return; }
    # The name, then Tab to "self-extracting", tick it, on to the stub choice, the DOS stub, OK.
    xdotool windowfocus --sync "$main"
    xdotool type --delay 20 "big"
    # Watching before OK is pressed: the new archive can be in place within milliseconds.
    watch_to_kill $pid "$delay" replaced "$data/big.zip" "$inode"
    xdotool key --delay 30 Tab Tab Tab space Tab Down Return
    await_program $pid "$label"

    local names entries
    names=$(ls -A "$data" | grep -vxE 'big\.zip|big\.exe|new\.txt' || true)
    [ -z "$names" ] || fail "$label" "left beside the archive: $names"
    if [ -e "$data/big.zip" ]; then
        reads_whole "$data/big.zip" || fail "$label" "the archive does not read whole"
        entries=$(unzip -Z1 "$data/big.zip" 2>/dev/null | wc -l) || true
        [ "$entries" -eq "$entries_before" ] || [ "$entries" -eq $((entries_before + 1)) ] ||
            fail "$label" "the archive holds $entries entries"
    fi
    # Only a complete EXE may stand at its name; one that stands alone must extract the files.
    if [ -e "$data/big.exe" ]; then
        reads_whole "$data/big.exe" || fail "$label" "a partial EXE was left"
    fi
    if [ ! -e "$data/big.zip" ] || [ "$delay" = none ]; then
        [ ! -e "$data/big.zip" ] || fail "$label" "the archive stayed beside the EXE"
        [ -e "$data/big.exe" ] || fail "$label" "neither the archive nor the EXE is left"
        extracts_identical "$data/big.exe" "$work/expected" ||
            fail "$label" "the EXE does not extract the files"
    fi
    echo "$label: $outcome; left: $(ls "$data" | tr '\n' ' ')"
}

for delay in 0 4 10 20 35 60 none; do
    run_once "$delay" || run_once "$delay"
done

[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "quillbox killed during the self-extracting step: passed"
