# shellcheck shell=bash
# What the tests that drive a window on an X server of their own share; sourced by them.
# The sourcing script sets $work (a folder of its own) and $xvfb (empty) first, and kills $xvfb
# on exit.

# Fails the test, naming the windows on the screen.
fail() {
    echo "FAIL: $*" >&2
    echo "windows shown: $(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null |
        tr '\n' '|')" >&2
    exit 1
}

# Waits up to $2 tenths of a second (default 100) for a window titled $1 and prints its id;
# fails (status 1) when none shows.
find_window() {
    for _ in $(seq "${2:-100}"); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1) || true
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

# Starts an X server on a display it finds free, and waits until it takes clients. By default
# the server resets once its last client leaves, and a program started meanwhile finds no server
# ("could not connect to display"): the tests start one program after another, so it never does.
start_x() {
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" \
        2>/dev/null &
    xvfb=$!
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    [ -s "$work/display" ] || fail "Xvfb did not start"
    export DISPLAY=:$(cat "$work/display")
    export XDG_RUNTIME_DIR=$work
    for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && return 0; sleep 0.1; done
    fail "Xvfb on $DISPLAY takes no clients"
}
