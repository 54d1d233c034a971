#!/usr/bin/env bash
# Runs a program as a screen reader meets it: on an X server of its own, with the accessibility
# bus of a D-Bus session of its own, which Qt joins as it does under a desktop with a reader on.
# Exit 77 (skipped) where these are not installed.
command -v dbus-run-session >/dev/null && command -v xvfb-run >/dev/null &&
    [ -x /usr/libexec/at-spi-bus-launcher ] || exit 77
# shellcheck disable=SC2016
exec dbus-run-session -- bash -c '
    /usr/libexec/at-spi-bus-launcher --launch-immediately &
    Bus=$!
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb \
        xvfb-run -a -s "-screen 0 1024x768x24" "$@"
    Status=$?
    kill "$Bus"
    exit "$Status"' bash "$@"
