#!/usr/bin/env bash
# The Debian package as a user gets it: builds it with the package target of the linux
# preset, checks it with lintian (no error allowed), unpacks it into a temporary root
# (dpkg-deb -x: nothing on this machine changes) and checks that the unpacked tarnwick
# builds an example with the linker script and runtime archive of the package, that the
# control data names the toolchain, that the manual page renders cleanly and covers every
# command and option, and that the bash completion completes commands, options and boards.
#   tests/package/deb_test.sh          in out/ (the linux preset: scripts/test.sh has built it)
#   tests/package/deb_test.sh DIR      in DIR, configured with the package preset if it is not yet
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
out="${1:-$root/out}"

for tool in dpkg-deb dpkg-shlibdeps man arm-none-eabi-gcc lintian; do
  command -v "$tool" >/dev/null || { echo "deb test: $tool is missing (scripts/setup.sh installs it)"; exit 1; }
done

version=$(sed -n 's/^project(tarnwick VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
deb="$out/tarnwick_${version}_$(dpkg --print-architecture).deb"
if [[ ! -f "$out/build.ninja" ]]; then
  if [[ $# == 0 ]]; then cmake --preset linux >/dev/null; else cmake --preset package -B "$out" >/dev/null; fi
fi
rm -f "$deb"
cmake --build "$out" --target package --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >"$out/package.log" 2>&1 ||
  { tail -20 "$out/package.log"; echo "FAIL the package target"; exit 1; }
[[ -f "$deb" ]] || { echo "FAIL no $deb (out/package.log)"; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
ok() { echo "ok   $*"; }
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# Debian's own checks of a package: an error is a failure, warnings are shown.
lintian_status=0
lintian --tag-display-limit 0 "$deb" >"$tmp/lintian.log" 2>&1 || lintian_status=$?
if grep -q '^E: ' "$tmp/lintian.log"; then
  fail "lintian: $(grep '^E: ' "$tmp/lintian.log" | tr '\n' ' ')"
elif [[ $lintian_status != 0 ]]; then
  fail "lintian did not finish (status $lintian_status): $(tail -3 "$tmp/lintian.log" | tr '\n' ' ')"
else
  ok "lintian reports no error ($(grep -c '^W: ' "$tmp/lintian.log") warnings)"
  grep '^W: ' "$tmp/lintian.log" | sed 's/^/     /' || true
fi

pkg="$tmp/root"
dpkg-deb -x "$deb" "$pkg"
exe="$pkg/usr/bin/tarnwick"

# Control data: the toolchain the builds run, the C library shlibdeps found, Unicorn recommended.
info=$(dpkg-deb -I "$deb")
depends=$(sed -n 's/^ Depends: //p' <<<"$info")
missing=()
for dep in gcc-arm-none-eabi binutils-arm-none-eabi libnewlib-arm-none-eabi libc6; do
  [[ ", $depends," == *", $dep"[\ ,]* ]] || missing+=("$dep")
done
if [[ ${#missing[@]} == 0 ]] && grep -q '^ Maintainer: Tarnwick developers <[^ @]\+@[^ @]\+>$' <<<"$info"; then
  ok "Depends: $depends"
else
  fail "control data lacks ${missing[*]:-the maintainer}: $info"
fi
if grep -q '^TARNWICK_EMULATOR:BOOL=ON' "$out/CMakeCache.txt"; then
  if grep -q '^ Recommends: libunicorn2$' <<<"$info"; then ok "Recommends: libunicorn2"; else fail "no Recommends: libunicorn2"; fi
fi

# The unpacked program, run from a folder whose name has spaces, finds the package's data.
work="$tmp/my csubs"
cp -r "$pkg/usr/share/doc/tarnwick/examples" "$work"
if (cd "$work" && "$exe" merge add.c --name ADDER >"$tmp/merge.log" 2>&1) && tr -d '\r' <"$work/add_CSub.bas" | grep -qx 'CSUB ADDER'; then
  ok "the unpacked tarnwick merge add.c writes add_CSub.bas"
else
  fail "the unpacked tarnwick merge add.c: $(tail -3 "$tmp/merge.log")"
fi
# A PicoMite CSUB that divides doubles links the package's libtarnwick-armv6m.a (libgcc's
# division cannot run in a CSUB and is refused).
cat >"$work/ratio.c" <<'EOF'
void main(double *a, double *b) { *a = *a / *b; }
EOF
if (cd "$work" && "$exe" merge ratio.c --board picomite >"$tmp/ratio.log" 2>&1) && tr -d '\r' <"$work/ratio_CSub.bas" | grep -qx 'CSUB ratio'; then
  ok "the unpacked tarnwick divides doubles for the RP2040 with the package's runtime archive"
else
  fail "the unpacked tarnwick merge --board picomite ratio.c: $(tail -3 "$tmp/ratio.log")"
fi
# run as a Windows user gets it through WSL: the package's program, as on Linux, loading
# the Unicorn library it recommends.
if grep -q '^TARNWICK_EMULATOR:BOOL=ON' "$out/CMakeCache.txt"; then
  if (cd "$work" && "$exe" run add.c 40 2 0 >"$tmp/run.log" 2>&1) && grep -q 'argument 3 INTEGER: 42' "$tmp/run.log"; then
    ok "the unpacked tarnwick run add.c 40 2 0 gives 42"
  else
    fail "the unpacked tarnwick run add.c 40 2 0: $(tail -3 "$tmp/run.log")"
  fi
fi

# The manual page: no groff warnings, and every command and option of the help in it.
page="$pkg/usr/share/man/man1/tarnwick.1.gz"
if [[ -f "$page" ]] && MANWIDTH=80 man --warnings -l "$page" >/dev/null 2>"$tmp/man.err" && [[ ! -s "$tmp/man.err" ]]; then
  ok "man -l tarnwick.1.gz renders without warnings"
else
  fail "man -l tarnwick.1.gz: $(head -5 "$tmp/man.err" 2>/dev/null)"
fi
source_text=$(zcat "$page" | sed 's/\\-/-/g')
commands=$("$exe" help | sed -n '/^Subcommands:/,/^$/s/^  \([a-z]\+\) .*/\1/p')
options_of() { "$exe" "$@" --help | sed -n 's/^  \(-h,\)\?\(--[a-z-]*\).*/\2/p' | sort -u; }
unmentioned=()
checked=0
for command in $commands; do
  grep -q "^\.SS \"$command\( \|\"\)" <<<"$source_text" || unmentioned+=("$command")
  for option in $(options_of "$command"); do
    checked=$((checked + 1))
    grep -qe "$option\b" <<<"$source_text" || unmentioned+=("$command $option")
  done
done
if [[ -n $commands && $checked -gt 10 && ${#unmentioned[@]} == 0 ]]; then
  ok "the manual page tells every command ($(wc -w <<<"$commands")) and option"
else
  fail "the manual page lacks: ${unmentioned[*]:-(no commands read from tarnwick help)}"
fi

# The completion, as bash-completion loads it.
completion="$pkg/usr/share/bash-completion/completions/tarnwick"
complete_words() {  # complete_words WORD...: what TAB offers after the words (the last one being typed)
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
           _tarnwick; printf "%s\n" "${COMPREPLY[@]}"' complete "$completion" "$@" | sort | tr '\n' ' '
}
if bash -c 'source "$1" && complete -p tarnwick' complete "$completion" >/dev/null 2>&1 &&
   [[ $(complete_words tarnwick me) == "merge " ]]; then
  ok "the completion loads and completes 'tarnwick me' to merge"
else
  fail "the completion of 'tarnwick me': '$(complete_words tarnwick me 2>&1)'"
fi
wrong=()
for command in $commands; do
  [[ $command == config ]] && continue
  expected=$(options_of "$command" | tr '\n' ' ')
  [[ $(complete_words tarnwick "$command" --) == "$expected" ]] || wrong+=("$command")
done
boards=$(complete_words tarnwick merge --board '')
if [[ ${#wrong[@]} == 0 && $boards == "cmm2 picomite picomite-rp2350 " ]]; then
  ok "the completion offers each command's options, as its --help lists them, and the boards"
else
  fail "the completion's options differ from --help for: ${wrong[*]:-none}; boards: $boards"
fi

[[ $failures == 0 ]] || { echo "deb test: $failures failed"; exit 1; }
echo "deb test: $deb passed"
