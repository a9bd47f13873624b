#!/usr/bin/env bash
# Checks the C++ sources against .clang-format and .clang-tidy (scripts/test.sh runs it).
#   scripts/lint.sh          both checks; a file out of format or a tidy finding fails
#   scripts/lint.sh --fix    formats the sources in place instead of checking their format
# clang-tidy reads out/compile_commands.json: run scripts/build.sh first. It looks at the
# sources of src/ that the Linux build compiles (the Windows-only ones it cannot parse).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
fix=0
case "${1:-}" in
  "") ;;
  --fix) fix=1 ;;
  *) echo "usage: scripts/lint.sh [--fix]" >&2; exit 2 ;;
esac
for tool in clang-format run-clang-tidy; do
  command -v "$tool" >/dev/null || { echo "lint: $tool is missing: scripts/setup.sh installs it" >&2; exit 1; }
done

# Our C++ sources; the C files under fixtures are other people's code, kept as written.
mapfile -t sources < <(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' |
                         grep -v '/fixtures/')
if [[ $fix == 1 ]]; then
  clang-format -i "${sources[@]}"
  echo "lint: formatted ${#sources[@]} files"
  exit 0
fi

status=0
echo "lint: clang-format on ${#sources[@]} files"
clang-format --dry-run --Werror "${sources[@]}" || {
  status=1
  echo "lint: the files above are not in the layout of .clang-format: scripts/lint.sh --fix formats them" >&2
}

[[ -f out/compile_commands.json ]] || { echo "lint: no out/compile_commands.json: run scripts/build.sh first" >&2; exit 1; }
echo "lint: clang-tidy on the sources of src/"
# -quiet keeps the counts of suppressed warnings out; a finding is an error (.clang-tidy).
# -Werror: clang's own warnings fail too, whether or not out/ was configured with warnings
# as errors (scripts/test.sh configures it so; a developer's out/ may not be).
if ! run-clang-tidy -quiet -extra-arg=-Werror -p out -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" "$root/src/.*\\.cpp\$" \
      > out/clang-tidy.log 2>&1; then
  grep -E "(error|warning): " out/clang-tidy.log | sort -u >&2 || cat out/clang-tidy.log >&2
  echo "lint: clang-tidy found the faults above (all of its output: out/clang-tidy.log)" >&2
  status=1
fi
exit $status
