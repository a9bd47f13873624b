#!/usr/bin/env bash
# Configures and builds tarnwick with tarnwick run, the tests and the benchmarks into out/
# (the "linux" preset of CMakePresets.json).
#   scripts/build.sh [-DOPTION=VALUE...]   options for the configure step
# TARNWICK_WERROR=ON in the environment (scripts/test.sh sets it) turns warnings into errors;
# out/ keeps that choice until -DTARNWICK_WERROR=OFF.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
werror=()
[[ "${TARNWICK_WERROR:-}" == ON ]] && werror=(-DTARNWICK_WERROR=ON)
cmake --preset linux "${werror[@]}" "$@" >/dev/null
cmake --build --preset linux --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
