#!/usr/bin/env bash
# Qt for Windows, made once per machine: Debian's own source of the host's Qt (the version of
# qt6-base-dev, whose tools the cross build uses) cross-built with the MinGW-w64 toolchain of the
# Windows build, into a cache outside the build tree, keyed by the Qt version and the compiler's.
# Only what the window and its tests need: Core, Gui, Widgets and Test, with the Windows and
# offscreen platforms and the styles, linked statically. Tablets and Direct2D are left out: their
# headers are not in Debian's source. Prints the folder of the installed Qt.
#   bash scripts/qt-windows.sh
source "$(dirname "$0")/common.sh"
need_packages "${BUILD_TOOLS[@]}" "${WINDOWS_PACKAGES[@]}" >&2

# The source package's version: a binary rebuild of the same source has a version of its own.
version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev)
compiler=$(x86_64-w64-mingw32-g++-posix -dumpfullversion)
# This script's own hash is in the key too, so that other options make another Qt.
recipe=$(sha256sum "$0" | cut -c1-12)
home=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
cache=${XMLSAX_QT_CACHE:-${XDG_CACHE_HOME:-$home/.cache}/xmlsax}
prefix=$cache/qt-$version-mingw-posix-$compiler-$recipe
mkdir -p "$cache"
# One build at a time: a second run waits, then finds the first one's Qt.
exec 9>"$cache/lock"
flock 9
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

work=$cache/work-$version
rm -rf "$work" "$prefix"
mkdir -p "$work/apt/parts" "$work/apt/lists/partial" "$work/apt/cache/archives/partial"
# The source archive of the archive the system installs from, in an apt configuration of its own:
# the system's own configuration and lists stay as they are.
for sources in /etc/apt/sources.list.d/*.sources; do
    [ -f "$sources" ] && sed 's/^Types: deb$/Types: deb-src/' "$sources" >"$work/apt/parts/${sources##*/}"
done
if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >"$work/apt/sources.list"
else
    : >"$work/apt/sources.list"
fi
apt=(apt-get -q -o "Dir::Etc::SourceList=$work/apt/sources.list"
    -o "Dir::Etc::SourceParts=$work/apt/parts" -o "Dir::State::Lists=$work/apt/lists"
    -o "Dir::Cache=$work/apt/cache" -o APT::Sandbox::User=root)
echo "Fetching the source of Qt $version" >&2
"${apt[@]}" update >&2
# apt checks the files against the checksums of the signed source index.
(cd "$work" && "${apt[@]}" source --download-only "qt6-base=$version" >&2)
dpkg-source -x "$work"/qt6-base_*.dsc "$work/src" >&2

echo "Building Qt $version for Windows into $prefix" >&2
cmake -S "$work/src" -B "$work/build" -G Ninja --toolchain "$ROOT/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake" \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_concurrent=OFF \
    -DFEATURE_printsupport=OFF -DFEATURE_xml=OFF -DFEATURE_zstd=OFF -DINPUT_openssl=no \
    -DFEATURE_testlib=ON -DFEATURE_widgets=ON \
    -DFEATURE_tabletevent=OFF -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF >&2
cmake --build "$work/build" --parallel "${XMLSAX_JOBS:-$(nproc)}" >&2
cmake --install "$work/build" >&2
# The offscreen platform, on which the tests run, draws with the fonts in Qt's own folder.
mkdir -p "$prefix/lib/fonts"
cp /usr/share/fonts/truetype/dejavu/*.ttf "$prefix/lib/fonts/"
rm -rf "$work"
touch "$prefix/.complete"
echo "$prefix"
