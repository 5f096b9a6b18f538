# Shared by the end-to-end runs; sourced, not run.

# Starts our own X server: -displayfd picks a free display and reports it only once the server
# takes connections, so nothing races its start. Sets xvfb (its process id) and display (":N").
# $1: a folder for the server's files.
start_xserver() {
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$1/display" 2>"$1/xvfb.log" &
    xvfb=$!
    for _ in $(seq 200); do
        [ -s "$1/display" ] && break
        sleep 0.05
    done
    [ -s "$1/display" ] || { echo "Xvfb did not start:"; cat "$1/xvfb.log"; exit 1; }
    display=":$(tr -d '\n' <"$1/display")"
}

# Waits for a visible window whose title matches, and prints its id.
find_window() {
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}
