# Shared by the run and test scripts: installs what is missing and builds.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${XMLSAX_BUILD_DIR:-$ROOT/build}

# Installs the Debian packages given that are not installed yet.
need_packages() {
    local missing=()
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null
}

BUILD_TOOLS=(g++ make cmake)
BUILD_PACKAGES=("${BUILD_TOOLS[@]}" libgtest-dev qt6-base-dev)
# cpack finds the programs with file and their dependencies with dpkg-shlibdeps.
PACKAGE_PACKAGES=(dpkg-dev file)
# The window's end-to-end test runs the program in a virtual X server; the fuzzer needs clang
# and its runtime, and xwd its screenshots; the static checks clang-tidy and cppcheck; the
# package test builds the packages and checks them, the desktop entry, the AppStream files and
# the manual pages, and installs them into a fresh Debian root with mmdebstrap; xml2html's tests
# write over files on ext4 and exFAT file systems that they make, with ACLs and flags, and on a
# FUSE file system of their own whose writes fail, built with FUSE's library found by pkg-config.
TEST_PACKAGES=(xvfb xdotool x11-apps clang libclang-rt-dev clang-tidy cppcheck
    "${PACKAGE_PACKAGES[@]}" fakeroot lintian desktop-file-utils appstream man-db mmdebstrap
    e2fsprogs exfatprogs exfat-fuse acl util-linux libfuse-dev pkg-config strace dbus-daemon
    at-spi2-core)

# The Windows build: the cross compiler, GoogleTest's sources to build with it, Wine to run what
# it builds with the fonts that stand in for Windows' own (without them the window draws in a
# small serif font, the installer in a sans one), NSIS for the installer, and what
# scripts/qt-windows.sh needs to make Qt for Windows.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix googletest wine wine64 fonts-wine nsis
    qt6-base-dev ninja-build dpkg-dev perl xz-utils fonts-dejavu-core)

# Configures and builds in Release into $BUILD, with XMLSAX_JOBS jobs (all cores without it);
# extra arguments go to cmake.
build() {
    cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
    cmake --build "$BUILD" --parallel "${XMLSAX_JOBS:-$(nproc)}"
}
