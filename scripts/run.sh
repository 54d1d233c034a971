#!/usr/bin/env bash
# Installs what is missing, builds, and starts the window program. Without a display it converts
# the bundled example with xml2html instead and prints the HTML: all else goes to standard error,
# so that `bash scripts/run.sh > page.html` gives the page.
source "$(dirname "$0")/common.sh"
need_packages "${BUILD_PACKAGES[@]}" >&2
build -DBUILD_TESTING=OFF >&2
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec "$BUILD/app/xmlsax"
fi
echo "No display to show the window on; converting examples/teachers.xml with xml2html:" >&2
exec "$BUILD/cli/xml2html" "$ROOT/examples/teachers.xml"
