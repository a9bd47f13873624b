#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"

# A short fuzzing run of the ELF reader and CSUB writer (libFuzzer, ASan, UBSan).
"$root/scripts/fuzz.sh" 60

cd "$root/out"
ctest --output-on-failure --timeout 600 -j2

# The Windows programs: cross-built with MinGW-w64 and driven through their windows under Wine.
"$root/tests/wine/run.sh"
