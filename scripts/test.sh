#!/usr/bin/env bash
# The README's test command (and CI's, through .ci/run): installs every package that is
# missing, then builds with compiler warnings as errors and runs the whole test suite:
# the format and clang-tidy checks of the sources,
# a short fuzzing run, every ctest test, and the Windows programs under Wine. A failed
# build stops it; a failed part of the suite does not keep the others from running, and
# the end says which failed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
"$root/scripts/setup.sh"
# Read by build.sh, fuzz.sh and build-windows.sh (through tests/wine/run.sh).
export TARNWICK_WERROR=ON
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
started=$SECONDS
failed=()
# Ctrl-C stops the whole suite, not just the part that is running.
trap 'echo; echo "Stopped after $((SECONDS - started)) s"; exit 130' INT

part() {  # part TITLE COMMAND...: runs one part of the suite and notes its failure
  local title="$1" from=$SECONDS status=0
  shift
  echo "== $title"
  "$@" || status=$?
  if [[ $status == 0 ]]; then
    echo "== $title: passed ($((SECONDS - from)) s)"
  else
    echo "== $title: FAILED (exit status $status, $((SECONDS - from)) s)"
    failed+=("$title")
  fi
}

echo "== Building out/ (the linux preset, warnings as errors)"
"$root/scripts/build.sh"

# The sources against .clang-format and .clang-tidy (reads out/compile_commands.json).
part "Formatting and clang-tidy" "$root/scripts/lint.sh"
# A short fuzzing run of the ELF reader and CSUB writer (libFuzzer, ASan, UBSan).
part "Fuzzing (the fuzz preset, out-fuzz/)" "$root/scripts/fuzz.sh" 60
part "Every ctest test (out/)" ctest --preset linux --parallel "$jobs"
# The Windows programs: cross-built with MinGW-w64 and driven through their windows under Wine.
part "The Windows programs under Wine (the windows preset, out-win/)" "$root/tests/wine/run.sh"
# The packages as users get them: the .deb unpacked into a temporary root, the zip under Wine
# (it reuses the Wine prefix and the toolchain stand-in of the part above).
part "The Debian package (package target of the linux preset)" "$root/tests/package/deb_test.sh"
part "The Windows zip (package target of the windows preset)" "$root/tests/package/zip_test.sh"

if [[ ${#failed[@]} -gt 0 ]]; then
  echo "Failed after $((SECONDS - started)) s: $(printf '%s; ' "${failed[@]}")"
  exit 1
fi
echo "All passed in $((SECONDS - started)) s"
