#!/usr/bin/env bash
# The Windows package as a user gets it: builds it with the package target of the windows
# preset, checks that the zip holds exactly the programs, their data, README.txt (with
# Windows line ends) and the examples, and runs the unpacked tarnwick-cli.exe under Wine:
# its version, that 'run' (not in the Windows build) points to WSL, and a MERGE with a
# toolchain folder that holds no linker script, so that the script and runtime archive
# beside the program are the ones used.
# Uses the Wine prefix and the toolchain stand-in of tests/wine/run.sh (run that first).
#   tests/package/zip_test.sh          in out-win/ (the windows preset)
#   tests/package/zip_test.sh DIR      in DIR, configured with the windows preset if it is not yet
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
out="${1:-$root/out-win}"

for tool in wine unzip; do
  command -v "$tool" >/dev/null || { echo "zip test: $tool is missing (scripts/setup.sh installs it)"; exit 1; }
done

version=$(sed -n 's/^project(tarnwick VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
name="Tarnwick-$version-win64"
zip="$out/$name.zip"
[[ -f "$out/build.ninja" ]] || cmake --preset windows -B "$out" >/dev/null
rm -f "$zip"
cmake --build "$out" --target package --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >"$out/package.log" 2>&1 ||
  { tail -20 "$out/package.log"; echo "FAIL the package target"; exit 1; }
[[ -f "$zip" ]] || { echo "FAIL no $zip (out-win/package.log)"; exit 1; }

failures=0
ok() { echo "ok   $*"; }
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# Exactly these files: no test program, nothing that must be fetched or copied afterwards.
expected=$( (printf '%s\n' Tarnwick.exe tarnwick-cli.exe arm-gcc-link.ld libtarnwick-armv6m.a README.txt LICENSE.txt \
               include/cmm2.h include/picomite.h examples/cmm2/cmm2.h examples/picomite/picomite.h
             git -C "$root" ls-files examples) | sed "s|^|$name/|" | sort)
actual=$(unzip -Z1 "$zip" | grep -v '/$' | sort)
if [[ "$actual" == "$expected" ]]; then
  ok "$name.zip holds exactly the $(wc -l <<<"$expected") expected files"
else
  fail "$name.zip: $(diff <(echo "$expected") <(echo "$actual") | grep '^[<>]' | tr '\n' ' ')"
fi

export WINEPREFIX="$out/wineprefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
standin="$out/wine-tests/toolchain_standin.exe"
[[ -f "$WINEPREFIX/system.reg" && -f "$standin" ]] ||
  { echo "zip test: no Wine prefix or toolchain stand-in in out-win (tests/wine/run.sh makes them)"; exit 1; }
# The Wine server is left to end by itself: the prefix is shared with tests/wine/run.sh.
trap 'rm -rf "$WINEPREFIX/drive_c/pkgtest"' EXIT
place="$WINEPREFIX/drive_c/pkgtest"
rm -rf "$place"
mkdir -p "$place/gnu/bin"
unzip -q "$zip" -d "$place"
app="$place/$name"

for text in README.txt LICENSE.txt; do
  if [[ $(tr -cd '\n' <"$app/$text" | wc -c) -gt 0 && $(grep -vc $'\r$' "$app/$text") == 0 ]]; then
    ok "$text has Windows line ends"
  else
    fail "$text has lines without CR"
  fi
done
if grep -q 'MIT License' "$app/LICENSE.txt" && grep -q 'CLI11' "$app/LICENSE.txt"; then
  ok "LICENSE.txt holds the licence and CLI11's notice"
else
  fail "LICENSE.txt lacks the MIT licence or CLI11's notice"
fi

got=$(cd "$app" && wine ./tarnwick-cli.exe --version 2>&1 | tr -d '\r')
if [[ "$got" == "tarnwick $version" ]]; then ok "the unzipped tarnwick-cli.exe --version: $got"; else fail "tarnwick-cli.exe --version: $got"; fi

# The emulator has no Windows build: 'run' and 'help run' say where run is (the Linux
# package in WSL), never how to build it here.
for words in "run add.c" "help run"; do
  status=0
  got=$(cd "$app" && wine ./tarnwick-cli.exe $words 2>&1 | tr -d '\r') || status=$?
  if [[ $status != 0 && "$got" == *WSL* && "$got" == *.deb* && "$got" != *libunicorn* && "$got" != *preset* ]]; then
    ok "tarnwick-cli.exe $words points to WSL (status $status)"
  else
    fail "tarnwick-cli.exe $words (status $status): $got"
  fi
done

# A toolchain folder of stand-ins (they hand the work to Debian's toolchain) and no linker script.
for tool in arm-none-eabi-gcc arm-none-eabi-ld; do cp "$standin" "$place/gnu/bin/$tool.exe"; done
cp "$app/examples/add.c" "$place/"
if (cd "$place" && wine "$app/tarnwick-cli.exe" merge add.c --toolchain 'C:\pkgtest\gnu\bin' --name ADDER \
      >"$out/package-merge.log" 2>&1) && grep -q '^CSUB ADDER' "$place/add_CSub.bas"; then
  ok "the unzipped tarnwick-cli.exe merges add.c with the linker script beside it"
else
  fail "the unzipped tarnwick-cli.exe merge: $(tail -3 "$out/package-merge.log" | tr '\r\n' '  ')"
fi

[[ $failures == 0 ]] || { echo "zip test: $failures failed"; exit 1; }
echo "zip test: $zip passed"
