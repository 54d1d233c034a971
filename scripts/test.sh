#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite: the tests in Release, the
# engine and converter tests again under the address and undefined-behaviour sanitizers, the
# fuzzer for a bounded time, and the static checks.
source "$(dirname "$0")/common.sh"
need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

build -DBUILD_TESTING=ON
ctest --test-dir "$BUILD" --output-on-failure --parallel "$(nproc)"

echo "== sanitizers"
BUILD=$ROOT/build-asan build -DBUILD_TESTING=ON -DXMLSAX_SANITIZE=ON -DXMLSAX_BUILD_APP=OFF
ctest --test-dir "$ROOT/build-asan" --output-on-failure --parallel "$(nproc)"

echo "== fuzzer, ${XMLSAX_FUZZ_SECONDS:-60} s"
CXX=clang++ BUILD=$ROOT/build-fuzz build -DBUILD_TESTING=OFF -DXMLSAX_FUZZ=ON \
    -DXMLSAX_BUILD_APP=OFF -DXMLSAX_FUZZ_SECONDS="${XMLSAX_FUZZ_SECONDS:-60}"
ctest --test-dir "$ROOT/build-fuzz/tests/fuzz" --output-on-failure

echo "== static checks"
bash "$ROOT/scripts/static-checks.sh" "$BUILD"
