#!/usr/bin/env bash
# The README's first command: installs what building tarnwick needs (scripts/setup.sh base),
# builds the tarnwick program alone into out/ (the "quickstart" preset: no tests, no
# benchmarks, no tarnwick run), then turns the bundled example examples/add.c into a CSUB
# and prints it. One line per stage; the stages' whole output goes to out/quickstart.log,
# and a stage that fails shows the end of it.
set -euo pipefail
[[ $# -eq 0 ]] || { echo "usage: scripts/quickstart.sh (it takes no arguments)" >&2; exit 2; }
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
mkdir -p out
log="$root/out/quickstart.log"
: >"$log"
trap 'printf "\nStopped. The output so far is in %s\n" "$log"; exit 130' INT

# On a terminal a stage shows its name while it runs (with ninja's count of steps),
# elsewhere only the line that says how it ended.
interactive=0
[[ -t 1 ]] && interactive=1

show_steps() {  # show_steps TITLE: turns ninja's "[12/40] ..." lines into a counter
  local line
  while IFS= read -r line; do
    [[ $line =~ ^\[([0-9]+/[0-9]+)\] ]] && printf '\r\033[K%s ... %s' "$1" "${BASH_REMATCH[1]}"
  done
  return 0
}

took() {  # took SECONDS: "42 s", "3 min 5 s"
  if (($1 >= 60)); then echo "$(($1 / 60)) min $(($1 % 60)) s"; else echo "$1 s"; fi
}

stage() {  # stage TITLE COMMAND...: runs COMMAND with its output in the log
  local title="$1"
  shift
  local started=$SECONDS status=0 from
  from=$(($(wc -l <"$log") + 1))
  printf '== %s: %s\n' "$title" "$*" >>"$log"
  if [[ $interactive == 1 ]]; then
    printf '%s ...' "$title"
    "$@" 2>&1 | tee -a "$log" | show_steps "$title" || status=$?
    printf '\r\033[K'
  else
    "$@" >>"$log" 2>&1 || status=$?
  fi
  if [[ $status != 0 ]]; then
    echo "$title: failed (exit status $status). The end of its output, all of it in $log:"
    tail -n "+$from" "$log" | tail -n 30 | sed 's/^/  /'
    exit "$status"
  fi
  echo "$title: done in $(took $((SECONDS - started)))"
}

mapfile -t missing < <(scripts/setup.sh --missing base)
if [[ ${#missing[@]} -eq 0 ]]; then
  echo "Packages: all there"
else
  stage "Installing ${missing[*]}" scripts/setup.sh base
fi
stage "Configuring out/" cmake --preset quickstart
stage "Building out/bin/tarnwick" cmake --build --preset quickstart --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

echo
echo "\$ cd examples && ../out/bin/tarnwick merge add.c --name ADDER"
cd "$root/examples"
"$root/out/bin/tarnwick" merge add.c --name ADDER
echo
cat add_CSub.bas
echo
