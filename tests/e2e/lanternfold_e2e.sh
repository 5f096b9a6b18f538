#!/usr/bin/env bash
# Lanternfold as a user runs it: started with a ZIP under a virtual X server, Next to the title
# page, a title typed, Enter for Finish; then started without one, its file dialog cancelled. Debian's unzipsfx serves as the stub of the first stub
# language. The EXE must pass every outside reader, run and extract files identical to the
# sources; the ZIP must stay byte for byte as it was; nothing else may be left behind.
set -euo pipefail
# The driver below sources the same helpers.
export support="$(cd "$(dirname "$0")" && pwd)/e2e_support.sh"
. "$support"
lanternfold=$1
dictionary=$2
zipcheck=$3

require_tools Xvfb xdotool zip unzip unzipsfx 7z python3
make_work_folder
# A program folder of its own: the program, the dictionary and the stub side by side.
mkdir -p "$work/prog" "$work/config" "$work/data/src/docs" "$work/unpack"
cp "$lanternfold" "$work/prog/lanternfold"
cp "$dictionary" "$work/prog/Quillbox.stm"
cp "$(command -v unzipsfx)" "$work/prog/sfxstub-en.exe"
echo "read me first" >"$work/data/src/readme.txt"
head -c 200000 /dev/urandom >"$work/data/src/docs/noise.bin"
(cd "$work/data/src" && zip -qr ../set.zip .)
cp "$work/data/set.zip" "$work/zip-before"

cat >"$work/drive.sh" <<'INNER'
set -u
prog=$1 work=$2
. "$support"
cd "$work/data"
"$prog/lanternfold" set.zip &
pid=$!
wizard=$(find_window '^Convert a ZIP archive') || { echo "the wizard did not appear"; kill $pid; exit 1; }
xdotool windowfocus --sync "$wizard"
xdotool key --delay 100 alt+n alt+n
sleep 0.3
xdotool type --delay 30 "My setup"
xdotool key Return
wait $pid || exit $?
# Without an argument the file dialog asks; cancelling it ends the program before the wizard shows.
"$prog/lanternfold" &
pid=$!
dialog=$(find_window '^Open$') || { echo "the file dialog did not appear"; kill $pid; exit 1; }
xdotool windowfocus --sync "$dialog"
xdotool key Escape
wait $pid || { echo "cancelling the dialog ended with $?"; exit 1; }
[ -z "$(xdotool search --onlyvisible --name '^Convert a ZIP archive' 2>/dev/null)" ] ||
    { echo "the wizard stayed"; exit 1; }
INNER

start_xserver "$work"

status=0
DISPLAY="$display" XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb \
    timeout 120 bash "$work/drive.sh" "$work/prog" "$work" || status=$?
[ "$status" -eq 0 ] || { echo "lanternfold ended with exit status $status"; exit 1; }

exe="$work/data/set.exe"
[ -x "$exe" ] || { echo "no executable EXE beside the ZIP"; ls -l "$work/data"; exit 1; }
cmp "$work/data/set.zip" "$work/zip-before" || { echo "the ZIP was changed"; exit 1; }
# The title went into the option block right behind the stub.
stub_size=$(stat -c %s "$work/prog/sfxstub-en.exe")
[ "$(tail -c +"$((stub_size + 1))" "$exe" | head -c 10)" = "@My setup" ] ||
    { echo "the option block does not start with the title"; exit 1; }
unzip -tq "$exe"
7z t "$exe" >/dev/null
python3 "$zipcheck" "$exe" >/dev/null
(cd "$work/unpack" && "$exe" >/dev/null)
diff -r "$work/data/src" "$work/unpack" || { echo "the extracted files differ"; exit 1; }
leftovers=$(ls -A "$work/prog" "$work/data" | grep -E '^(TMP|\.)' || true)
[ -z "$leftovers" ] || { echo "left behind: $leftovers"; exit 1; }
[ ! -e "$work/config/Quillbox/Quillbox.conf" ] || { echo "the wizard wrote the settings store"; exit 1; }
echo "lanternfold end-to-end: passed"
