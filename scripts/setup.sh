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
# Another apt or dpkg (an unattended upgrade, a second terminal) may hold the package
# manager's lock: each step waits for it, up to 5 minutes, instead of failing at once.
waiting="waiting for another package manager to finish (up to 5 minutes) ..."
# apt-get update takes the lock of the package lists, for which apt (2.6) does not wait:
# it is tried again while another one holds it.
update_lists() {
  local output said=0 deadline=$((SECONDS + 300))
  until output=$($sudo apt-get update -q 2>&1); do
    if [[ "$output" != *"Could not get lock"* ]] || ((SECONDS >= deadline)); then
      printf '%s\n' "$output" >&2
      return 1
    fi
    ((said)) || echo "$waiting"
    said=1
    sleep 3
  done
  printf '%s\n' "$output"
}
# apt-get install waits for dpkg's lock itself (DPkg::Lock::Timeout), with a line for each
# second of the wait: they become one line of ours.
install_packages() {
  $sudo apt-get -o DPkg::Lock::Timeout=300 install -y -q --no-install-recommends "$@" |
    awk -v waiting="$waiting" '/^Waiting for cache lock/ { if (!said) print waiting; said = 1; fflush(); next }
                               { print; fflush() }'
}
update_lists
install_packages "${missing[@]}"
