#!/usr/bin/env bash
# The Windows build: the engine, xml2html.exe, the window xmlsax.exe and their test suites,
# cross-built with MinGW-w64 into build-windows/ (the window on the Qt for Windows that
# scripts/qt-windows.sh makes once per machine) and tested under Wine, in a Wine prefix of the
# build's own, made afresh; xml2html.exe's outputs are compared with those of the Linux
# xml2html, built from the same sources into build-windows/host/. Installs what is missing first.
#   bash scripts/windows.sh            build and test
#   bash scripts/windows.sh --no-tests build only, and make the Wine prefix
source "$(dirname "$0")/common.sh"
need_packages "${BUILD_TOOLS[@]}" "${WINDOWS_PACKAGES[@]}"

WINDOWS=${XMLSAX_WINDOWS_BUILD_DIR:-$ROOT/build-windows}
HOST=$WINDOWS/host
JOBS=${XMLSAX_JOBS:-$(nproc)}

cmake -S "$ROOT" -B "$HOST" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DXMLSAX_BUILD_APP=OFF >/dev/null
cmake --build "$HOST" --target xml2html --parallel "$JOBS"
g++ -std=c++20 -O2 -I "$ROOT/tests" "$ROOT/bench/generate.cpp" -o "$HOST/generate"

QT=$(bash "$ROOT/scripts/qt-windows.sh")
cmake -S "$ROOT" -B "$WINDOWS" --toolchain "$ROOT/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DXMLSAX_BUILD_APP=ON \
    -DXMLSAX_QT_WINDOWS="$QT" -DCMAKE_PREFIX_PATH="$QT" -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake" \
    -DXMLSAX_GTEST_SOURCE=/usr/src/googletest -DXMLSAX_WINEPREFIX="$WINDOWS/wineprefix" \
    -DXMLSAX_HOST_XML2HTML="$HOST/cli/xml2html" -DXMLSAX_HOST_GENERATE="$HOST/generate" >/dev/null
cmake --build "$WINDOWS" --parallel "$JOBS"

# No display, no input and no Mono or Gecko installer: Wine sets up its prefix unattended. Its menu
# builder stays off, as in every test (cmake/mingw-w64.cmake): it would write the prefix's file
# types and menus into the home folder.
export WINEPREFIX=$WINDOWS/wineprefix WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
rm -rf "$WINEPREFIX"
echo "Making the Wine prefix $WINEPREFIX"
timeout 600 wineboot -i </dev/null >/dev/null 2>&1
wineserver -w
# Wine links the user's Documents, Desktop and the like to the home folder: they become folders
# of the prefix's own, so that what the tests save there stays in the prefix.
for folder in "$WINEPREFIX"/drive_c/users/*/*; do
    if [ -L "$folder" ]; then
        rm "$folder"
        mkdir "$folder"
    fi
done

[ "${1:-}" = --no-tests ] && exit 0
ctest --test-dir "$WINDOWS" --parallel 3 --output-on-failure </dev/null
wineserver -w
