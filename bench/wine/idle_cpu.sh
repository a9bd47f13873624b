#!/usr/bin/env bash
# The CPU time Tarnwick.exe (and the Wine server) use under Wine while the tool sits idle
# with its serial channel open: one SEND DATA to the CMM2 stand-in on COM7, then 60 s of
# nothing. A benchmark, not a test.
#   bench/wine/idle_cpu.sh [Tarnwick.exe] [seconds]   (default: out-win/bin/Tarnwick.exe, 60)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
exe="$(readlink -f "${1:-$root/out-win/bin/Tarnwick.exe}")"
seconds="${2:-60}"
work="$root/out-win/idle-cpu"
rm -rf "$work"
mkdir -p "$work/cmm2" "$work/app" "$work/src"
x86_64-w64-mingw32-g++-posix -std=c++20 -O1 -static -municode -o "$work/press_send.exe" "$root/bench/wine/press_send.cpp"

export WINEPREFIX="$root/out-win/wineprefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
pids=()
cleanup() {
  wineserver -k 2>/dev/null || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

for n in $(seq 150 200); do
  if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    export DISPLAY=":$n"
    break
  fi
done
for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X${DISPLAY#:} ]] && break; sleep 0.1; done
[[ -f "$WINEPREFIX/system.reg" ]] || wineboot -i >/dev/null 2>&1
wineserver -p 60 >/dev/null 2>&1 || true

socat pty,raw,echo=0,link="$work/tool-end" pty,raw,echo=0,link="$work/cmm2-end" &
pids+=($!)
for _ in $(seq 50); do [[ -e "$work/tool-end" && -e "$work/cmm2-end" ]] && break; sleep 0.1; done
python3 "$root/tests/rig/cmm2_standin.py" --port "$work/cmm2-end" --workdir "$work/cmm2" --events "$work/cmm2/events.log" &
pids+=($!)
ln -sfn "$(readlink -f "$work/tool-end")" "$WINEPREFIX/dosdevices/com7"

head -c 3000 /dev/urandom > "$work/src/x_CSub.bas"
src="$(winepath -w "$work/src")"
printf '%s\r\n' 'C:\' "$src\\x.c" x "$src\\" X '-c' '-o' 115200 COM7 '' > "$work/app/KVELLConfig.txt"

(cd "$work/app" && exec wine "$exe") &
pids+=($!)
wine "$work/press_send.exe"
# Processes of this prefix only (other Wine programs may run on the machine).
ours() {
  for pid in $(pgrep -f "$1"); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && echo "$pid" || true
  done | tail -1 || true
}
tool="$(ours 'Tarnwick\.exe')"
server="$(ours wineserver)"
[[ -n "$tool" ]] || { echo "Tarnwick.exe is not running"; exit 1; }
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks "$tool"); s0=$(ticks "$server")
sleep "$seconds"
t1=$(ticks "$tool"); s1=$(ticks "$server")
printf 'idle %d s with the port open: Tarnwick.exe %.2f s CPU, wineserver %.2f s CPU\n' "$seconds" \
  "$(echo "($t1 - $t0) / $hz" | bc -l)" "$(echo "($s1 - $s0) / $hz" | bc -l)"
