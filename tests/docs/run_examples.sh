#!/usr/bin/env bash
# Every shell example of the README and of docs/ runs as written: the ```sh blocks of each
# file, in their order, in one shell of their own that starts in an empty folder (HOME
# too, so that ~ is a fresh folder), with the built tarnwick first on PATH. Where the
# examples name a board's port (/dev/ttyACM0, /dev/ttyUSB0) they get a pty whose other
# end is the board stand-in of tests/rig (a PicoMite). A block right after the line
# "<!-- docs-test: skip (why) -->" is left out: it needs what a test cannot give (a
# terminal, a whole build, no end); keep such blocks few.
#   tests/docs/run_examples.sh TARNWICK SOURCE_DIR [FILE.md...]
set -euo pipefail
[[ $# -ge 2 ]] || { echo "usage: tests/docs/run_examples.sh TARNWICK SOURCE_DIR [FILE.md...]" >&2; exit 2; }
tarnwick=$(realpath "$1")
root=$(realpath "$2")
shift 2
for tool in python3 socat; do
  command -v "$tool" >/dev/null || { echo "docs examples: $tool is missing (scripts/setup.sh installs it)"; exit 1; }
done
[[ -x "$tarnwick" ]] || { echo "docs examples: $tarnwick is no program (build tarnwick first)"; exit 1; }
if [[ $# == 0 ]]; then
  set -- "$root/README.md" "$root"/docs/*.md
fi

tmp=$(mktemp -d)
helpers=()
cleanup() {
  for pid in "${helpers[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
bin="$tmp/bin"
mkdir -p "$bin"
ln -s "$tarnwick" "$bin/tarnwick"

# The blocks of one file as one bash script. Each command line is checked on its own (set -e
# would let the first command of "a && b" fail unseen) and a failure names its file and
# line; the lines of one block share the shell, so that a cd holds for what follows.
extract() {
  python3 - "$1" <<'EOF'
import re, shlex, sys
path = sys.argv[1]
name = path.split("/")[-1] if "/docs/" not in path else "docs/" + path.split("/docs/")[-1]
lines = open(path, encoding="utf-8").read().split("\n")
skip = False
i = 0
while i < len(lines):
    line = lines[i]
    if re.match(r"^<!-- docs-test: skip\b", line):
        skip = True
    elif line.strip() == "```sh":
        start = i + 1
        end = start
        while end < len(lines) and lines[end].strip() != "```":
            end += 1
        if not skip:
            print(f"block={shlex.quote(f'{name}:{start}')}")
            command, first = "", 0
            for n in range(start, end):
                if not command:
                    first = n + 1
                command += lines[n] + "\n"
                if lines[n].endswith("\\") or not command.strip():
                    continue
                where = shlex.quote(f"{name}:{first}: {command.splitlines()[0]}")
                print(f"echo {where} >&2")
                print(f"if ! {{ {command}}}; then echo \"failed: \"{where} >&2; exit 1; fi")
                command = ""
        skip = False
        i = end
    elif line.strip():
        skip = False
    i += 1
EOF
}

failures=0
ran=0
for doc in "$@"; do
  label=${doc#"$root"/}
  script=$(extract "$doc")
  [[ -n "$script" ]] || continue
  blocks=$(grep -c '^block=' <<<"$script")
  place="$tmp/${label//\//_}"
  mkdir -p "$place/home" "$place/drive"
  # A board on a pty: the examples' port is a link to its end.
  port="$place/port"
  socat "pty,raw,echo=0,link=$port" "pty,raw,echo=0,link=$place/board" &
  helpers+=($!)
  for _ in $(seq 100); do [[ -e "$port" && -e "$place/board" ]] && break; sleep 0.05; done
  python3 "$root/tests/rig/cmm2_standin.py" --port "$place/board" --workdir "$place/drive" --picomite \
    --events "$place/events.log" &
  helpers+=($!)
  for _ in $(seq 200); do grep -qs '^ready' "$place/events.log" && break; sleep 0.05; done
  script=${script//\/dev\/ttyACM0/$port}
  script=${script//\/dev\/ttyUSB0/$port}
  status=0
  (cd "$place/home" && HOME="$place/home" PATH="$bin:$PATH" \
     bash -c "set -uo pipefail; $script" \
     >"$place/output.log" 2>&1 </dev/null) || status=$?
  ran=$((ran + blocks))
  if [[ $status == 0 ]]; then
    echo "ok   $label: $blocks examples"
  else
    echo "FAIL $label (status $status):"
    tail -15 "$place/output.log" | sed 's/^/     /'
    failures=$((failures + 1))
  fi
done

[[ $ran -gt 0 ]] || { echo "docs examples: no \`\`\`sh block found in $*"; exit 1; }
[[ $failures == 0 ]] || { echo "docs examples: $failures files failed"; exit 1; }
echo "docs examples: all $ran passed"
