#!/usr/bin/env bash
# Installs the Debian packages of scripts/apt-packages.txt that are missing (as root,
# or through sudo). Installs nothing when everything is there, so it is safe to run often.
#   scripts/setup.sh                    every package: build, tests, fuzzer, Windows build
#   scripts/setup.sh base               what building tarnwick needs (the quick start)
#   scripts/setup.sh --missing [base]   only print the missing packages, one a line
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
usage="usage: scripts/setup.sh [--missing] [base]"
list_only=0
if [[ "${1:-}" == --missing ]]; then
  list_only=1
  shift
fi
part="${1:-all}"
[[ $# -le 1 && ( "$part" == all || "$part" == base ) ]] || { echo "$usage" >&2; exit 2; }

# The packages of one part ([base] or everything), without comments and blanks.
mapfile -t wanted < <(awk -v part="$part" '
  { sub(/#.*/, ""); gsub(/[[:space:]]/, "") }
  /^\[.+\]$/ { section = substr($0, 2, length($0) - 2); next }
  $0 != "" && (part == "all" || section == part) { print }' "$here/apt-packages.txt")
missing=()
for pkg in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if [[ $list_only == 1 ]]; then
  [[ ${#missing[@]} -eq 0 ]] || printf '%s\n' "${missing[@]}"
  exit 0
fi
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
