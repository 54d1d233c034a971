#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
source "$(dirname "$0")/common.sh"
need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
build -DBUILD_TESTING=ON
ctest --test-dir "$BUILD" --output-on-failure --parallel "$(nproc)"
