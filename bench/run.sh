#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks, and prints the figures of the README's
# Performance section:   bash bench/run.sh [TEACHERS]
source "$(dirname "$0")/../scripts/common.sh"
need_packages "${BUILD_PACKAGES[@]}" libbenchmark-dev libexpat1-dev xsltproc time python3
BUILD=$ROOT/build-bench build -DBUILD_TESTING=OFF -DXMLSAX_BUILD_BENCH=ON >/dev/null
teachers=${1:-300000}

python3 "$ROOT/bench/compare.py" "$ROOT/build-bench" --teachers "$teachers" --runs 7

echo
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$ROOT/bench/generate.py" 20000 >"$work/teachers-20000.xml"
echo "Window, 20000 teachers:"
QT_QPA_PLATFORM=offscreen "$ROOT/build-bench/bench/window_bench" "$work/teachers-20000.xml" \
    2>/dev/null

echo
"$ROOT/build-bench/bench/engine_bench" --benchmark_min_time=0.2
