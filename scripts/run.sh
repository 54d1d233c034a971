#!/usr/bin/env bash
# Installs what is missing, builds, and converts the bundled example.
source "$(dirname "$0")/common.sh"
need_packages "${BUILD_PACKAGES[@]}"
build -DBUILD_TESTING=OFF
"$BUILD/cli/xml2html" "$ROOT/examples/teachers.xml"
