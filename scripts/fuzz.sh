#!/usr/bin/env bash
# Fuzzes the ELF image and the conversion for a while (default 60 s) with libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer. Seeds: the bundled examples, linked.
#   scripts/fuzz.sh [SECONDS]
# Builds with clang into out-fuzz/ (the "fuzz" preset). TARNWICK_WERROR=ON in the
# environment (scripts/test.sh sets it) turns warnings into errors.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
out="$root/out-fuzz"
cd "$root"
werror=()
[[ "${TARNWICK_WERROR:-}" == ON ]] && werror=(-DTARNWICK_WERROR=ON)
cmake --preset fuzz "${werror[@]}" >/dev/null
cmake --build --preset fuzz --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

corpus="$out/corpus"
mkdir -p "$corpus"
seeds="$out/seeds"
mkdir -p "$seeds"
cpu=(-mcpu=cortex-m7 -mfpu=fpv5-d16 -mfloat-abi=hard -mthumb)
libgcc="$(arm-none-eabi-gcc "${cpu[@]}" -print-libgcc-file-name)"  # 64-bit division and the like
libc="$(arm-none-eabi-gcc "${cpu[@]}" -print-file-name=libc.a)"   # memcpy and the like
for c in "$root"/examples/*.c "$root"/examples/*/*.c; do
  name="$(basename "$(dirname "$c")")-$(basename "$c" .c)"
  arm-none-eabi-gcc -c "${cpu[@]}" -O1 -fPIC -I"$(dirname "$c")" -I"$root/resources/include" "$c" -o "$seeds/$name.o"
  # As tarnwick links: the relocations kept, which the conversion reads.
  arm-none-eabi-ld -n --emit-relocs -T "$root/resources/arm-gcc-link.ld" -o "$seeds/$name.elf" "$seeds/$name.o" \
    --start-group "$libgcc" "$libc" --end-group
  # First byte 0x80/0x81: MERGE/JOIN, and about half of the rest is the C source.
  for mode in 80 81; do
    { printf "\x$mode"; cat "$seeds/$name.elf" "$c"; } >"$corpus/$name-$mode"
  done
done

cd "$out"
# Inputs that once failed must keep passing.
if ! replay="$(./tests/fuzz/csub_fuzz -rss_limit_mb=1024 -malloc_limit_mb=256 "$root"/tests/fuzz/regressions/* 2>&1)"; then
  echo "$replay"
  exit 1
fi
echo "Inputs that once failed: all pass"

echo "Fuzzing the ELF image and the conversion for $seconds s"
./tests/fuzz/csub_fuzz -max_total_time="$seconds" -rss_limit_mb=1024 -malloc_limit_mb=256 \
  -max_len=65536 -print_final_stats=1 "$corpus" 2>&1 | tail -n 12
