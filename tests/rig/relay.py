#!/usr/bin/env python3
"""Relays bytes between two ptys (--a, --b), optionally damaging or dropping a fraction
of them (--damage, --drop, in the directions of --lossy) and pacing each direction at a
baud rate (--baud, 10 bits per byte: 8N1).

A damaged byte is replaced by a different random byte. --stats FILE gets, at the end
(SIGTERM), the counts of bytes passed, damaged and dropped per direction.
"""
import argparse
import ctypes
import os
import random
import select
import signal
import sys
import time
import termios
import tty


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--a", required=True)
    ap.add_argument("--b", required=True)
    ap.add_argument("--damage", type=float, default=0.0)
    ap.add_argument("--drop", type=float, default=0.0)
    ap.add_argument("--lossy", choices=["a2b", "b2a", "both"], default="both")
    ap.add_argument("--baud", type=int, default=0)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--damage-at", action="append", default=[],
                    help="DIR:N damages the N-th byte (from 0) that goes in direction DIR")
    ap.add_argument("--clean-first", type=int, default=0,
                    help="the first N bytes of each direction pass unharmed (the console commands)")
    ap.add_argument("--stats")
    ap.add_argument("--ready")
    args = ap.parse_args()

    if args.baud:
        # Paced bytes are due every 87 us at 115200: the kernel's usual 50 us of timer slack
        # on each wait would be the relay's lateness, not the line's.
        try:
            ctypes.CDLL(None).prctl(29, 1, 0, 0, 0)  # PR_SET_TIMERSLACK, 1 ns
        except (OSError, AttributeError):
            pass
    rng = random.Random(args.seed)
    fa = os.open(args.a, os.O_RDWR | os.O_NOCTTY)
    fb = os.open(args.b, os.O_RDWR | os.O_NOCTTY)
    for fd in (fa, fb):
        tty.setraw(fd, termios.TCSANOW)
    damage_at = {"a2b": set(), "b2a": set()}
    for target in args.damage_at:
        direction, n = target.split(":")
        damage_at[direction].add(int(n))
    seen = {"a2b": 0, "b2a": 0}
    byte_time = 10.0 / args.baud if args.baud else 0.0
    # direction -> [source, sink, queue of (due, byte), lossy, next free time, counts]
    dirs = {
        "a2b": [fa, fb, [], args.lossy in ("a2b", "both"), 0.0, {"passed": 0, "damaged": 0, "dropped": 0}],
        "b2a": [fb, fa, [], args.lossy in ("b2a", "both"), 0.0, {"passed": 0, "damaged": 0, "dropped": 0}],
    }

    def finish(*_):
        if args.stats:
            with open(args.stats, "w") as f:
                for name, d in dirs.items():
                    c = d[5]
                    f.write("%s %d %d %d\n" % (name, c["passed"], c["damaged"], c["dropped"]))
        sys.exit(0)

    signal.signal(signal.SIGTERM, finish)
    if args.ready:
        open(args.ready, "w").close()

    while True:
        now = time.monotonic()
        timeout = None
        for d in dirs.values():
            if d[2]:
                wait = max(0.0, d[2][0][0] - now)
                timeout = wait if timeout is None else min(timeout, wait)
        r, _, _ = select.select([fa, fb], [], [], timeout)
        now = time.monotonic()
        for name, d in dirs.items():
            src, dst, queue, lossy, _, counts = d
            if src in r:
                try:
                    data = os.read(src, 4096)
                except OSError:
                    data = b""
                if not data:
                    finish()
                for b in data:
                    index = seen[name]
                    seen[name] += 1
                    if index in damage_at[name]:
                        b ^= 0x5A
                        counts["damaged"] += 1
                    elif index < args.clean_first:
                        pass
                    elif lossy and args.drop and rng.random() < args.drop:
                        counts["dropped"] += 1
                        continue
                    elif lossy and args.damage and rng.random() < args.damage:
                        b = (b + rng.randrange(1, 256)) & 0xFF
                        counts["damaged"] += 1
                    counts["passed"] += 1
                    due = max(now, d[4]) + byte_time
                    d[4] = due
                    queue.append((due, b))
            out = bytearray()
            while queue and queue[0][0] <= now:
                out.append(queue.pop(0)[1])
            if out:
                os.write(dst, bytes(out))


if __name__ == "__main__":
    main()
