#!/usr/bin/env bash
# The include rules (check-includes.py), clang-tidy (with .clang-tidy) and cppcheck on the engine
# and the programs; any finding fails.
# The files of the Windows build (*_win.cpp) are checked as the cross build compiles them.
#   static-checks.sh BUILD_DIR [WINDOWS_BUILD_DIR]    (configured builds, for compile_commands.json)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
build=$1
windows_build=${2:-}
cd "$ROOT"
python3 scripts/check-includes.py
sources=()
windows_sources=()
shopt -s globstar
for file in engine/**/*.cpp cli/**/*.cpp pane/**/*.cpp app/**/*.cpp; do
    case $file in
    *_win.cpp) windows_sources+=("$file") ;;
    *) sources+=("$file") ;;
    esac
done
# Every folder of headers, as the libraries give them to what links them.
includes=()
for folder in $(find engine cli pane app -name '*.h' -printf '%h\n' | sort -u); do
    includes+=(-I "$folder")
done
checks=(--quiet --enable=warning,performance,portability --std=c++20 --inline-suppr
    --error-exitcode=1)

echo "cppcheck: ${sources[*]}"
cppcheck "${checks[@]}" -U_WIN32 "${includes[@]}" "${sources[@]}"
echo "cppcheck, for Windows: ${windows_sources[*]}"
cppcheck "${checks[@]}" -D_WIN32 --library=windows "${includes[@]}" "${windows_sources[@]}"

echo "clang-tidy: ${sources[*]}"
printf '%s\n' "${sources[@]}" |
    xargs -P "$(nproc)" -n 1 clang-tidy -p "$build" --quiet 2>&1 |
    { grep -E 'warning:|error:' -A3 && exit 1 || true; }

if [ -n "$windows_build" ]; then
    # clang finds the cross compiler's C++ library only where that compiler says it is.
    windows=(--extra-arg=--target=x86_64-w64-mingw32)
    for dir in $(echo | x86_64-w64-mingw32-g++-posix -x c++ -E -v - 2>&1 |
        sed -n '/<\.\.\.> search starts/,/End of search/s/^ \(.*c++.*\)/\1/p'); do
        windows+=("--extra-arg=-isystem$dir")
    done
    echo "clang-tidy, for Windows: ${windows_sources[*]}"
    printf '%s\n' "${windows_sources[@]}" |
        xargs -P "$(nproc)" -n 1 clang-tidy -p "$windows_build" --quiet "${windows[@]}" 2>&1 |
        { grep -E 'warning:|error:' -A3 && exit 1 || true; }
fi
echo "static checks: clean"
