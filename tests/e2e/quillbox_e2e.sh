#!/usr/bin/env bash
# Quillbox as a user runs it: started with a folder and a file on its command line under a
# virtual X server, Alt+O pressed while OK is disabled, a name typed, Enter pressed, the report
# confirmed. The archive must pass unzip -t and the settings store must hold the three settings
# afterwards.
set -euo pipefail
# The driver below sources the same helpers.
export support="$(cd "$(dirname "$0")" && pwd)/e2e_support.sh"
. "$support"
quillbox=$1

require_tools Xvfb xdotool unzip
make_work_folder
mkdir -p "$work/data/photos/2024" "$work/config"
echo "a photo" >"$work/data/photos/2024/x.jpg"
echo "some notes" >"$work/data/notes.txt"

cat >"$work/drive.sh" <<'INNER'
set -u
quillbox=$1 work=$2
. "$support"
cd "$work/data"
"$quillbox" "$work/data/photos" notes.txt &
pid=$!
main=$(find_window '^Quillbox [0-9]') || { echo "main window did not appear"; kill $pid; exit 1; }
xdotool windowfocus --sync "$main"
# OK is disabled while no name is typed: its mnemonic must not type an "o" into the name.
xdotool key alt+o
xdotool type --delay 30 "holiday"
xdotool key Return
box=$(find_window '^Quillbox$') || { echo "report box did not appear"; kill $pid; exit 1; }
xdotool windowfocus --sync "$box" 2>/dev/null || true
xdotool key Return
wait $pid
INNER

start_xserver "$work"

status=0
DISPLAY="$display" XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb \
    timeout 120 bash "$work/drive.sh" "$quillbox" "$work" || status=$?
[ "$status" -eq 0 ] || { echo "quillbox ended with exit status $status"; cat "$work/xvfb.log"; exit 1; }

unzip -t "$work/data/holiday.zip"
store="$work/config/Quillbox/Quillbox.conf"
for value in n0=1 n1=9 n2=1; do
    grep -qx "$value" "$store" || { echo "the store lacks $value:"; cat "$store"; exit 1; }
done
echo "quillbox end-to-end: passed"
