#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks, and prints every figure of docs/PERFORMANCE.md,
# each a median with its range:   bash bench/run.sh [TEACHERS [ROUNDS]]
source "$(dirname "$0")/../scripts/common.sh"
need_packages "${BUILD_PACKAGES[@]}" libbenchmark-dev libexpat1-dev xsltproc time python3 xfsprogs
BUILD=$ROOT/build-bench build -DBUILD_TESTING=OFF -DXMLSAX_BUILD_BENCH=ON >/dev/null
# The same programs without the writer threads and the pager, timed beside them.
BUILD=$ROOT/build-bench-untuned build -DBUILD_TESTING=OFF -DXMLSAX_BUILD_BENCH=ON \
    -DXMLSAX_WRITER_THREADS=OFF -DXMLSAX_PAGER=OFF >/dev/null
# xml2html without the hardening flags, timed beside the hardened one in the same rounds.
cmake -S "$ROOT" -B "$ROOT/build-bench-plain" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DXMLSAX_BUILD_APP=OFF -DXMLSAX_HARDEN=OFF >/dev/null
cmake --build "$ROOT/build-bench-plain" --target xml2html --parallel "${XMLSAX_JOBS:-$(nproc)}" \
    >/dev/null
teachers=${1:-300000}
rounds=${2:-7}

python3 "$ROOT/bench/compare.py" "$ROOT/build-bench" --teachers "$teachers" --rounds "$rounds" \
    --untuned "$ROOT/build-bench-untuned" --plain-xml2html "$ROOT/build-bench-plain/cli/xml2html"

echo
echo "Ten times as many teachers: the threads, the floors and the window's Start alone:"
echo
python3 "$ROOT/bench/compare.py" "$ROOT/build-bench" --teachers "$((teachers * 10))" \
    --rounds "$rounds" --threads-only

echo
echo "Where the engine's time goes (engine_bench: no file is written; see its header):"
"$ROOT/build-bench/bench/engine_bench" --benchmark_filter='^(Read|ParseXML)' \
    --benchmark_min_time=0.2
