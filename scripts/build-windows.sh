#!/usr/bin/env bash
# Cross-builds the Windows programs with MinGW-w64 into out-win/bin:
# Tarnwick.exe (the dialog tool) and tarnwick-cli.exe (the command line).
#   scripts/build-windows.sh [target...]   (default: everything)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cmake -S "$root" -B "$root/out-win" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" >/dev/null
cmake --build "$root/out-win" -- -j2 "$@"
