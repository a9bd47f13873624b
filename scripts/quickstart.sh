#!/usr/bin/env bash
# Sets up, builds, and turns the bundled example examples/add.c into a CSUB.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
cd "$root/examples"
"$root/out/bin/tarnwick" merge add.c --name ADDER
echo
cat add_CSub.bas
echo
