#!/usr/bin/env bash
# The real window program in a real X server, driven with the keyboard as a person would:
# Alt+A, the example's path, Enter; Alt+S, an output path, Enter; Escape. Checks the saved bytes
# and that the program ended.
#   window_e2e.sh PROGRAM EXAMPLE.xml EXPECTED.html
set -euo pipefail
program=$1 example=$2 expected=$3
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
xvfb=
app=
cleanup() {
    [ -z "$app" ] || kill "$app" 2>/dev/null || true
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Waits up to $2 tenths of a second (default 100) for a window titled $1 and prints its id.
window() {
    for _ in $(seq "${2:-100}"); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1) || true
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    fail "no window '$1'"
}

# Waits up to 10 s for the window titled $1 to close.
gone() {
    for _ in $(seq 100); do
        xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    fail "window '$1' did not close"
}

# Without a window manager nothing gives the focus back to a window: do it by hand.
focus() { xdotool windowfocus --sync "$1"; }

# Focuses the main window and presses key $1 until the dialog titled $2 opens, as a person
# would press again when a busy machine swallowed the first press; prints the dialog's id.
open_dialog() {
    for _ in 1 2 3; do
        focus "$main"
        xdotool key "$1"
        window "$2" 50 2>/dev/null && return 0
    done
    fail "no window '$2' after $1"
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=:$(cat "$work/display")
export XDG_RUNTIME_DIR=$work

# Short names typed into the dialogs, in a folder of their own: the dialogs' completion has
# nothing to offer that could take the Enter meant for the dialog.
cp "$example" "$work/teachers.xml"
cd "$work"
"$program" &
app=$!
main=$(window "XML transformation with SAX")

focus "$(open_dialog alt+a 'Open a file ...')"
xdotool type --delay 15 teachers.xml
xdotool key Return
gone 'Open a file ...'

output=$work/saved.html # the dialog adds the extension
focus "$(open_dialog alt+s 'Save to file ...')"
xdotool type --delay 15 saved
xdotool key Return
gone 'Save to file ...'
for _ in $(seq 100); do [ -s "$output" ] && break; sleep 0.1; done

focus "$main"
xdotool key Escape
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "the program did not end on Escape"
wait "$app" || fail "the program ended with status $?"
app=

[ -f "$output" ] || fail "nothing was saved; the folder holds: $(ls -A "$work" | tr '\n' ' ')"
size=$(stat -c %s "$output")
[ "$size" -eq 542 ] || fail "saved $size bytes, not 542"
cmp -s "$output" <(cat "$expected"; printf '\r\n') || fail "saved bytes differ"
echo "window end to end: 542 bytes saved, program ended"
