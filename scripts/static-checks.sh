#!/usr/bin/env bash
# clang-tidy (with .clang-tidy) and cppcheck on the engine and the programs; any finding fails.
#   static-checks.sh BUILD_DIR    (a configured build, for compile_commands.json)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
build=$1
cd "$ROOT"
sources=(engine/*.cpp cli/*.cpp app/*.cpp)

echo "cppcheck: ${sources[*]}"
cppcheck --quiet --enable=warning,performance,portability --std=c++20 --inline-suppr \
    --error-exitcode=1 -I engine -I app engine cli app

echo "clang-tidy: ${sources[*]}"
printf '%s\n' "${sources[@]}" |
    xargs -P "$(nproc)" -n 1 clang-tidy -p "$build" --quiet 2>&1 |
    { grep -E 'warning:|error:' -A3 && exit 1 || true; }
echo "static checks: clean"
