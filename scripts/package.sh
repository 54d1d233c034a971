#!/usr/bin/env bash
# Installs what is missing, builds in Release with Debian's build flags (dpkg-buildflags:
# fortified functions, the stack protector, full RELRO) into build-package/, and makes the
# Debian packages build-package/xml2html_VERSION_ARCH.deb and build-package/xmlsax_VERSION_ARCH.deb.
source "$(dirname "$0")/common.sh"
need_packages "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
BUILD=${XMLSAX_PACKAGE_DIR:-$ROOT/build-package}
# CMake takes no CPPFLAGS: they go with the compiler's flags. Release's own flags come after
# these, and its -O3 wins over their -O2.
build -DBUILD_TESTING=OFF \
    "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)"
cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$BUILD"
