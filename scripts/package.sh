#!/usr/bin/env bash
# Installs what is missing, builds in Release and makes the Debian package
# build/xmlsax_VERSION_ARCH.deb.
source "$(dirname "$0")/common.sh"
need_packages "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
build
cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$BUILD"
