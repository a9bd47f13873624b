#!/usr/bin/env bash
# Cross-builds the Windows programs with MinGW-w64 into out-win/ (the "windows" preset):
# Tarnwick.exe (the dialog tool) and tarnwick-cli.exe (the command line) in out-win/bin,
# the programs of the Wine tests in out-win/wine-tests.
#   scripts/build-windows.sh [target...]   (default: everything)
# TARNWICK_WERROR=ON in the environment (scripts/test.sh sets it) turns warnings into errors.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
werror=()
[[ "${TARNWICK_WERROR:-}" == ON ]] && werror=(-DTARNWICK_WERROR=ON)
cmake --preset windows "${werror[@]}" >/dev/null
targets=()
[[ $# -gt 0 ]] && targets=(--target "$@")
cmake --build --preset windows --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" "${targets[@]}"
