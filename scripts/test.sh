#!/usr/bin/env bash
# The README's test command (and CI's, through .ci/run): installs every package that is
# missing, then builds with compiler warnings as errors and runs the whole test suite:
# a short fuzzing run, every ctest test, and the Windows programs under Wine.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
"$root/scripts/setup.sh"
# Read by build.sh, fuzz.sh and build-windows.sh (through tests/wine/run.sh).
export TARNWICK_WERROR=ON
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

echo "== Building out/ (the linux preset, warnings as errors)"
"$root/scripts/build.sh"

# A short fuzzing run of the ELF reader and CSUB writer (libFuzzer, ASan, UBSan).
echo "== Fuzzing (the fuzz preset, out-fuzz/)"
"$root/scripts/fuzz.sh" 60

echo "== Every ctest test (out/)"
ctest --preset linux --parallel "$jobs"

# The Windows programs: cross-built with MinGW-w64 and driven through their windows under Wine.
echo "== The Windows programs under Wine (the windows preset, out-win/)"
"$root/tests/wine/run.sh"
