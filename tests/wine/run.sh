#!/usr/bin/env bash
# Builds the Windows programs and tests Tarnwick.exe through its windows under Wine,
# headless (Xvfb, a Wine virtual desktop). Everything lives under out-win/.
#   tests/wine/run.sh                       build, run, leave screenshots in out-win/wine-tests/screenshots
#   tests/wine/run.sh --update-screenshots  also copy them to docs/screenshots
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
out="$root/out-win"
tests="$out/wine-tests"
update_shots=0
[[ "${1:-}" == "--update-screenshots" ]] && update_shots=1

for tool in wine Xvfb import xclip socat python3; do
  command -v "$tool" >/dev/null || { echo "wine tests: $tool is missing (scripts/setup.sh installs it)"; exit 1; }
done

# The Windows build makes the programs under test and the test-only ones (tests/wine/CMakeLists.txt):
# the driver, the toolchain stand-in, a TIMEOUT for Wine and the file-mapping check, in out-win/wine-tests.
# TARNWICK_WINE_NO_BUILD=1 skips the build (a developer re-running the tests).
[[ "${TARNWICK_WINE_NO_BUILD:-0}" == 1 ]] || "$root/scripts/build-windows.sh"
for program in driver toolchain_standin timeout_standin file_loader_check; do
  [[ -f "$tests/$program.exe" ]] || { echo "wine tests: $tests/$program.exe is missing (scripts/build-windows.sh builds it)"; exit 1; }
done

export WINEPREFIX="$out/wineprefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
xvfb_pid=""
rig_pid=""
socat_pid=""
helper_pids=()
cleanup() {
  wineserver -k 2>/dev/null || true
  [[ -n "$rig_pid" ]] && kill "$rig_pid" 2>/dev/null || true
  [[ -n "$socat_pid" ]] && kill "$socat_pid" 2>/dev/null || true
  for pid in "${helper_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
# A signal ends the script through its exit, so that the helpers go with it.
trap 'exit 1' INT TERM HUP PIPE

# A display of our own.
for n in $(seq 70 140); do
  if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    break
  fi
done
[[ -n "$xvfb_pid" ]] || { echo "wine tests: no free X display"; exit 1; }
for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X${DISPLAY#:} ]] && break; sleep 0.1; done

# The prefix: made once, every window inside one virtual desktop (frames get drawn).
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  wineboot -i >/dev/null 2>&1
fi
# Keep the server up between the programs (it may already run, started by wineboot).
wineserver -p 60 >/dev/null 2>&1 || true
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Tarnwick /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Tarnwick /d 1024x768 /f >/dev/null 2>&1
cp "$tests/timeout_standin.exe" "$WINEPREFIX/drive_c/windows/system32/timeout.exe"
mkdir -p "$WINEPREFIX/drive_c/Temp"

# The work folder: a toolchain of stand-ins, one without its linker, the C file, the test program.
work="$WINEPREFIX/drive_c/tw"
rm -rf "$work"
mkdir -p "$work/gnu/bin" "$work/nold" "$work/src" "$work/app" "$work/zipstart"
for name in arm-none-eabi-gcc arm-none-eabi-ld; do cp "$tests/toolchain_standin.exe" "$work/gnu/bin/$name.exe"; done
cp "$tests/toolchain_standin.exe" "$work/nold/arm-none-eabi-gcc.exe"
# The program's own linker script beside it, as the package has it.
cp "$root/resources/arm-gcc-link.ld" "$out/bin/"
# ld looks for the script in its working folder, the build folder (the parent of bin).
cp "$root/resources/arm-gcc-link.ld" "$work/gnu/bin/"
cp "$root/resources/arm-gcc-link.ld" "$work/gnu/"
cp "$root/resources/arm-gcc-link.ld" "$work/nold/"
cp "$root/tests/wine/blink.c" "$root/tests/wine/table.c" "$work/src/"
printf 'PRINT "test program"\r\n' > "$work/src/test.bas"

shots="$tests/screenshots"
rm -rf "$shots"
mkdir -p "$shots"
rm -f "$WINEPREFIX"/drive_c/Temp/SerialIO*.dmp

# COM7 is one end of a pty pair; the CMM2 stand-in sits on the other.
cmm2="$tests/cmm2"
rm -rf "$cmm2"
mkdir -p "$cmm2"
socat pty,raw,echo=0,link="$cmm2/tool-end" pty,raw,echo=0,link="$cmm2/cmm2-end" &
socat_pid=$!
for _ in $(seq 50); do [[ -e "$cmm2/tool-end" && -e "$cmm2/cmm2-end" ]] && break; sleep 0.1; done
python3 "$root/tests/rig/cmm2_standin.py" --port "$cmm2/cmm2-end" --workdir "$cmm2" --events "$cmm2/events.log" &
rig_pid=$!
ln -sfn "$(readlink -f "$cmm2/tool-end")" "$WINEPREFIX/dosdevices/com7"
# COM8 reaches a second stand-in through a relay that paces the line at 1200 baud,
# so that a transfer lasts long enough to be cancelled.
slow="$tests/cmm2-slow"
rm -rf "$slow"
mkdir -p "$slow"
socat pty,raw,echo=0,link="$slow/tool-end" pty,raw,echo=0,link="$slow/relay-a" &
helper_pids+=($!)
socat pty,raw,echo=0,link="$slow/relay-b" pty,raw,echo=0,link="$slow/cmm2-end" &
helper_pids+=($!)
for _ in $(seq 50); do [[ -e "$slow/tool-end" && -e "$slow/relay-a" && -e "$slow/relay-b" && -e "$slow/cmm2-end" ]] && break; sleep 0.1; done
python3 "$root/tests/rig/cmm2_standin.py" --port "$slow/cmm2-end" --workdir "$slow" --events "$slow/events.log" &
helper_pids+=($!)
python3 "$root/tests/rig/relay.py" --a "$slow/relay-a" --b "$slow/relay-b" --baud 1200 &
helper_pids+=($!)
ln -sfn "$(readlink -f "$slow/tool-end")" "$WINEPREFIX/dosdevices/com8"

# COM9 leads to a board that never answers: a pty pair with nobody at the other end.
silent="$tests/silent"
rm -rf "$silent"
mkdir -p "$silent"
socat pty,raw,echo=0,link="$silent/tool-end" pty,raw,echo=0,link="$silent/board-end" &
helper_pids+=($!)
for _ in $(seq 50); do [[ -e "$silent/tool-end" ]] && break; sleep 0.1; done
ln -sfn "$(readlink -f "$silent/tool-end")" "$WINEPREFIX/dosdevices/com9"

# The package as a Windows user installs it: the zip unpacked into C:\Program Files\Tarnwick,
# Arm's toolchain where its installer puts it, without a linker script, and its folders
# taking no batch file (Wine ignores read-only folders, and so does root: a folder stands
# where the batch file would go), sources in the user's Documents under names with spaces,
# umlauts and letters no console code page of Europe has.
if [[ "${TARNWICK_WINE_NO_BUILD:-0}" != 1 || ! -f "$out/Tarnwick-"*"-win64.zip" ]]; then
  cmake --build --preset windows --target package >"$out/package.log" 2>&1 ||
    { tail -20 "$out/package.log"; echo "wine tests: the package target failed"; exit 1; }
fi
zip=$(ls "$out"/Tarnwick-*-win64.zip | head -1)
programs="$WINEPREFIX/drive_c/Program Files/Tarnwick"
chmod -R u+w "$programs" 2>/dev/null || true
rm -rf "$programs" "$WINEPREFIX/drive_c/unzip"
unzip -q "$zip" -d "$WINEPREFIX/drive_c/unzip"
mv "$WINEPREFIX/drive_c/unzip/$(basename "$zip" .zip)" "$programs"
rm -rf "$WINEPREFIX/drive_c/unzip"
chmod -R a-w "$programs"
arm="$WINEPREFIX/drive_c/Program Files (x86)/GNU Arm Embedded Toolchain/10 2021.10"
chmod -R u+w "$arm" 2>/dev/null || true
rm -rf "$arm"
mkdir -p "$arm/bin" "$arm/Pellvan.bat"
for name in arm-none-eabi-gcc arm-none-eabi-ld; do cp "$tests/toolchain_standin.exe" "$arm/bin/$name.exe"; done
user="$WINEPREFIX/drive_c/users/Jörg Müller/Documents"
rm -rf "$WINEPREFIX/drive_c/users/Jörg Müller"
mkdir -p "$user/My CSUBs" "$user/テスト"
cp "$root/tests/wine/blink.c" "$user/My CSUBs/blink test.c"
cp "$root/tests/wine/blink.c" "$user/テスト/blink.c"
printf 'int main(void) { return missing_name; }\r\n' >"$user/My CSUBs/broken.c"

driver_args=("$(winepath -w "$out/bin/Tarnwick.exe")" 'C:\tw' "$shots" COM7 "$(winepath -w "$cmm2")" COM8 COM9 'C:\Program Files\Tarnwick\Tarnwick.exe')
status=0
: >"$out/wine-driver.log"
wine "$tests/driver.exe" "${driver_args[@]}" | tee "$out/wine-driver.log" || status=$?

# The dialogs again at 144 DPI (150 %) on the same 1024x768 screen. Each Wine process reads
# the setting when it starts; it is put back for the next run.
set_dpi() { wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1; }
set_dpi 144
wine "$tests/driver.exe" --dialogs "${driver_args[0]}" 'C:\tw' "$shots" 144 | tee -a "$out/wine-driver.log" || status=$?
set_dpi 96

# The Windows file mapping beside reading, on files of its own.
echo "# file_loader_check.exe"
rm -rf "$work/loader"
mkdir -p "$work/loader"
wine "$tests/file_loader_check.exe" 'C:\tw\loader' | tee -a "$out/wine-driver.log" || status=$?

# The command line's Windows build, converting an ELF file linked here.
echo "# tarnwick-cli.exe"
if [[ -f "$out/bin/tarnwick-cli.exe" ]]; then
  mkdir -p "$work/cli"
  cp "$root/tests/wine/blink.c" "$work/cli/"
  (cd "$work/cli" &&
   arm-none-eabi-gcc -c -mcpu=cortex-m7 -mfpu=fpv5-d16 -mfloat-abi=hard -mthumb -O0 -fPIC blink.c -o blink.o &&
   arm-none-eabi-ld -n -T "$root/resources/arm-gcc-link.ld" -o blink.elf blink.o)
  if (cd "$work/cli" && wine "$out/bin/tarnwick-cli.exe" convert 'C:\tw\cli\blink.elf' --join >/dev/null) &&
     grep -q '^CSUB twice' "$work/cli/blink_CSub.bas"; then
    echo "ok   tarnwick-cli.exe convert --join writes blink_CSub.bas" | tee -a "$out/wine-driver.log"
  else
    echo "FAIL tarnwick-cli.exe convert --join" | tee -a "$out/wine-driver.log"
    status=1
  fi
  # merge from the command line: the toolchain folder given as a Windows user types it.
  rm -f "$work/cli/blink_CSub.bas"
  if (cd "$work/cli" && wine "$out/bin/tarnwick-cli.exe" merge blink.c --toolchain 'C:\tw\gnu\bin' --name BLINKY \
        >"$out/cli-merge.log" 2>&1) && grep -q '^CSUB BLINKY' "$work/cli/blink_CSub.bas"; then
    echo "ok   tarnwick-cli.exe merge --toolchain C:\tw\gnu\bin writes blink_CSub.bas" | tee -a "$out/wine-driver.log"
  else
    echo "FAIL tarnwick-cli.exe merge: $(tail -3 "$out/cli-merge.log" | tr '\r\n' '  ')" | tee -a "$out/wine-driver.log"
    status=1
  fi
  # The Windows tool's refusal of table.c (its boxes' texts, from the driver) in the very
  # words the command line uses for the same file (which puts "FILE:LINE: error: " before them).
  cp "$root/tests/wine/table.c" "$work/cli/"
  if (cd "$work/cli" && wine "$out/bin/tarnwick-cli.exe" merge table.c --toolchain 'C:\tw\gnu\bin' --name TABLE \
        >"$out/cli-table.log" 2>&1); then
    echo "FAIL tarnwick-cli.exe merge table.c was not refused" | tee -a "$out/wine-driver.log"
    status=1
  elif ! grep -q 'is a table of pointers' "$work/table-boxes.txt" 2>/dev/null; then
    echo "FAIL the Windows tool's boxes for table.c: $(tr '\r\n' '  ' <"$work/table-boxes.txt" 2>/dev/null)" |
      tee -a "$out/wine-driver.log"
    status=1
  elif ! box=$(grep 'is a table of pointers' "$work/table-boxes.txt" | tr -d '\r' | head -1) ||
       ! tr -d '\r' <"$out/cli-table.log" | grep -qF -- ": error: $box"; then
    echo "FAIL the tool's and the command line's words differ: $(tr -d '\r' <"$out/cli-table.log" | tr '\n' ' ')" |
      tee -a "$out/wine-driver.log"
    status=1
  else
    echo "ok   the Windows tool and tarnwick-cli.exe refuse table.c with the same words" | tee -a "$out/wine-driver.log"
  fi
else
  echo "FAIL tarnwick-cli.exe was not built" | tee -a "$out/wine-driver.log"
  status=1
fi

if [[ $update_shots == 1 ]]; then
  mkdir -p "$root/docs/screenshots"
  cp "$shots"/*.png "$root/docs/screenshots/"
fi
passed=$(grep -cE '(^|continue[.][.][.] )ok ' "$out/wine-driver.log" || true)  # a console prompt may share the line
failed=$(grep -cE '(^|continue[.][.][.] )FAIL' "$out/wine-driver.log" || true)
[[ $status == 0 || $failed != 0 ]] || failed=1  # the driver itself failed
echo "Wine: $passed passed, $failed failed"
exit $status
