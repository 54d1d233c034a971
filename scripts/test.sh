#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite: the tests in Release, the
# engine and converter tests again under the address and undefined-behaviour sanitizers, the
# fuzzer for a bounded time, and the static checks.
source "$(dirname "$0")/common.sh"
need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

# Runs ctest and adds its counts to the totals printed at the end.
total=0 failed=0 skipped=0
run_ctest() {
    local log
    log=$(mktemp)
    ctest "$@" --output-on-failure 2>&1 | tee "$log"
    local counts
    counts=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\1 \2/p' "$log")
    failed=$((failed + ${counts% *}))
    total=$((total + ${counts#* }))
    skipped=$((skipped + $(grep -c '(Skipped)' "$log" || true)))
    rm -f "$log"
}

build -DBUILD_TESTING=ON
run_ctest --test-dir "$BUILD" --parallel "$(nproc)"

echo "== sanitizers"
BUILD=$ROOT/build-asan build -DBUILD_TESTING=ON -DXMLSAX_SANITIZE=ON -DXMLSAX_BUILD_APP=OFF
run_ctest --test-dir "$ROOT/build-asan" --parallel "$(nproc)"

echo "== fuzzer, ${XMLSAX_FUZZ_SECONDS:-60} s"
CXX=clang++ BUILD=$ROOT/build-fuzz build -DBUILD_TESTING=OFF -DXMLSAX_FUZZ=ON \
    -DXMLSAX_BUILD_APP=OFF -DXMLSAX_FUZZ_SECONDS="${XMLSAX_FUZZ_SECONDS:-60}"
run_ctest --test-dir "$ROOT/build-fuzz/tests/fuzz"

echo "== static checks"
bash "$ROOT/scripts/static-checks.sh" "$BUILD"

echo "tests: $((total - failed - skipped)) passed, $failed failed, $skipped skipped"
