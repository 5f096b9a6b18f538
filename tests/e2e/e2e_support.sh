# Shared by the end-to-end runs; sourced, not run.

# Ends the run as skipped (77) when one of the named tools is missing.
require_tools() {
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
    done
}

# Makes the run's scratch folder `work`, removed with the X server (if one was started) when the
# run ends, however it ends.
make_work_folder() {
    work=$(mktemp -d)
    xvfb=""
    trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
}

# Starts our own X server: -displayfd picks a free display and reports it only once the server
# takes connections, so nothing races its start. -noreset keeps the server as it is when its last
# client goes: a reset makes its listening sockets anew, and a program started in that moment
# cannot connect. Sets xvfb (its process id) and display (":N"). $1: a folder for the server's
# files.
start_xserver() {
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$1/display" 2>"$1/xvfb.log" &
    xvfb=$!
    for _ in $(seq 200); do
        [ -s "$1/display" ] && break
        sleep 0.05
    done
    [ -s "$1/display" ] || { echo "Xvfb did not start:"; cat "$1/xvfb.log"; exit 1; }
    display=":$(tr -d '\n' <"$1/display")"
}

# Starts the X server again where it has ended or takes no connection, saying so with the end of
# its log: one run of many must not take the others with it. $1: the folder given to
# start_xserver.
keep_xserver() {
    DISPLAY="$display" timeout 10 xdpyinfo >/dev/null 2>&1 && return 0
    echo "the X server on $display takes no connection; its log ends:"
    tail -n 5 "$1/xvfb.log"
    kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null || true
    start_xserver "$1"
    export DISPLAY="$display"
}

# Waits for a visible window whose title matches, and prints its id. $2: how many tenths of a
# second at most (100 unless given).
find_window() {
    for _ in $(seq "${2:-100}"); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

# The runs that kill a program on its way to a self-extractor share what follows. They set
# `work` (a scratch folder) and `zipcheck` (tests/zip/zipcheck.py) before using it.

# Writes the source files of a large archive into $1: 3,000 small files in 30 folders, and 24 MiB
# that copying and flushing take a while over.
make_many_files() {
    python3 - "$1" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(7)
for folder in range(30):
    os.makedirs(os.path.join(root, "f%02d" % folder))
    for n in range(100):
        with open(os.path.join(root, "f%02d" % folder, "note%03d.txt" % n), "w") as f:
            f.write("entry %d of folder %d\n" % (n, folder) * rng.randint(1, 20))
for n in range(3):
    with open(os.path.join(root, "big%d.bin" % n), "wb") as f:
        f.write(rng.randbytes(8 << 20))
PY
}

failures=0
# Notes a failure of the run named $1 and goes on with the next check.
fail() { echo "FAIL ($1): $2"; failures=$((failures + 1)); }

# A run named $1 whose window did not appear: when the program reached the X server, the program
# failed ($2 says how); when the server took no connection (the program says so on its standard
# error, copied to $work/program.err), the run says so and returns 1, once per script, so the
# caller runs it again on a server started anew where needed.
lost_xserver=0
no_window() {
    if [ "$lost_xserver" -eq 0 ] && { grep -qs "could not connect to display" "$work/program.err" ||
        ! DISPLAY="$display" timeout 10 xdpyinfo >/dev/null 2>&1; }; then
        lost_xserver=1
        echo "$1: the program could not reach the X server; this run goes again"
        keep_xserver "$work"
        return 1
    fi
    fail "$1" "$2"
}

killwatch="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/killwatch.py"
# Starts killwatch.py with its arguments (process id, delay, point) and returns once it watches;
# a delay of "none" starts nothing. Sets `watch` to its process id, or empty.
watch_to_kill() {
    watch=""
    [ "$2" = none ] && return 0
    : >"$work/outcome"
    python3 "$killwatch" "$@" >"$work/outcome" &
    watch=$!
    until [ -s "$work/outcome" ]; do sleep 0.01; done
}

# Waits for the program with process id $1 and for its watch. Sets `outcome` ("killed", or
# "ended" when it ended by itself) and fails the run named $2 when it ended with an error.
await_program() {
    local status=0
    { wait "$1"; } 2>/dev/null || status=$? # no word from the shell on a killed job
    outcome=ended
    if [ -n "$watch" ]; then
        wait "$watch" || fail "$2" "$(tail -n 1 "$work/outcome")"
        outcome=$(tail -n 1 "$work/outcome")
    fi
    if [ "$outcome" = ended ] && [ "$status" -ne 0 ]; then
        fail "$2" "the program ended with exit status $status"
    fi
}

# The three outside readers read the archive $1 whole; they run side by side. The same bytes read
# the same way again, so each content is read once.
declare -A read_whole=()
reads_whole() {
    local hash
    hash=$(sha256sum <"$1" | cut -c1-64)
    if [ -z "${read_whole[$hash]:-}" ]; then
        python3 "$zipcheck" "$1" >/dev/null & local python=$!
        unzip -tq "$1" >/dev/null & local unzip=$!
        7z t -tzip "$1" >/dev/null & local sevenzip=$!
        read_whole[$hash]=yes
        wait $python || read_whole[$hash]=no
        wait $unzip || read_whole[$hash]=no
        wait $sevenzip || read_whole[$hash]=no
    fi
    [ "${read_whole[$hash]}" = yes ]
}

# The EXE $1 runs as a self-extractor in an empty folder and gives exactly the files in $2.
declare -A extracted=()
extracts_identical() {
    local hash
    hash=$(sha256sum <"$1" | cut -c1-64)
    if [ -z "${extracted[$hash]:-}" ]; then
        rm -rf "$work/unpack" && mkdir "$work/unpack"
        extracted[$hash]=no
        (cd "$work/unpack" && "$1" >/dev/null 2>&1) &&
            diff -r "$2" "$work/unpack" >/dev/null && extracted[$hash]=yes
    fi
    [ "${extracted[$hash]}" = yes ]
}
