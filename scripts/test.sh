#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite: the tests in Release, all of
# them again under the address and undefined-behaviour sanitizers with assertions on, the fuzzer
# for a bounded time, and the static checks. The first failure ends it.
source "$(dirname "$0")/common.sh"
need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"

# Optimised, but with assertions: a debug build's checks run in the sanitizer and fuzzer builds.
CHECKED=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g")

# Runs the tests of the build folder DIR (further arguments go to ctest). A failing test ends the
# script through pipefail; the counts of a run that passed are added to the totals.
total=0 skipped=0
run_ctest() {
    local dir=$1 log=$1/ctest-summary.log
    shift
    ctest --test-dir "$dir" "$@" --output-on-failure 2>&1 | tee "$log"
    local count
    count=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$log")
    total=$((total + ${count:?ctest printed no summary}))
    skipped=$((skipped + $(grep -c '(Skipped)' "$log" || true)))
}

build -DBUILD_TESTING=ON
run_ctest "$BUILD" --parallel "$(nproc)"

echo "== sanitizers"
BUILD=$ROOT/build-asan build -DBUILD_TESTING=ON -DXMLSAX_SANITIZE=ON "${CHECKED[@]}"
LSAN_OPTIONS=suppressions=$ROOT/tests/lsan.supp run_ctest "$ROOT/build-asan" --parallel "$(nproc)"

echo "== fuzzer, ${XMLSAX_FUZZ_SECONDS:-60} s"
CXX=clang++ BUILD=$ROOT/build-fuzz build -DBUILD_TESTING=OFF -DXMLSAX_FUZZ=ON \
    -DXMLSAX_BUILD_APP=OFF -DXMLSAX_FUZZ_SECONDS="${XMLSAX_FUZZ_SECONDS:-60}" "${CHECKED[@]}"
run_ctest "$ROOT/build-fuzz/tests/engine/fuzz"

echo "== Windows: cross build, tests under Wine"
bash "$ROOT/scripts/windows.sh" --no-tests
run_ctest "$ROOT/build-windows" --parallel 3
WINEPREFIX=$ROOT/build-windows/wineprefix wineserver -w

echo "== static checks"
bash "$ROOT/scripts/static-checks.sh" "$BUILD" "$ROOT/build-windows"

echo "tests: $((total - skipped)) passed, $skipped skipped, none failed"
