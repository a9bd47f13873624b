#!/usr/bin/env python3
"""A stand-in for a Colour Maximite 2 console on one end of a pty pair.

It echoes what it is typed, answers an empty line with the "> " prompt, answers
XMODEM RECEIVE "name" by running an XMODEM checksum receiver (lrzsz's `rx -X`, or
our own one that behaves like the CMM2's), and answers RUN "name" with one line, then
what --program-output gives (over --program-seconds), then the prompt again (or, asked
to, an MMBasic error before it, or a fault line and no prompt). LOAD "name" puts a
program in program memory, RUN alone then runs it, and PRINT HEX$(PEEK(CFUNADDR name))
gives --cfunaddr for any CSUB name once a program is loaded. With
--endless the program never ends by itself: it prints a line five times a second until
Ctrl-C (0x03) stops it. With --picomite the prompt is preceded by ESC "[?7h", as the
PicoMite sends at each input line.

The board's drive is --drive (default: --workdir), one folder without subfolders taken
apart: FILES ["pattern"] lists it in the firmware's format (pausing with
"PRESS ANY KEY ..." after --page-lines lines), PRINT DIR$("pattern", FILE) and
PRINT DIR$() name its files one by one, XMODEM SEND "name" sends one (NAK start, the
last block padded with zeros), KILL "name" deletes one; a missing file is
"Could not find the file". --running starts with a program running (as --endless).
--outlive-reset: when the pty goes, wait for it to come back under the same name and
answer there again, as a board after a reset (otherwise the stand-in ends there).

It answers PRINT MM.DEVICE$ and PRINT MM.VER as the board of --device does ("Colour
Maximite 2" by default, "PicoMite" with --picomite; --mm-ver), numbers with MMBasic's
space in front; PRINT MM.INFO(CALLTABLE) gives --call-table on a PicoMite and an error
on a CMM2, which has no such query.

--raw FILE gets every byte it reads from the line (not those rx reads);
--events FILE gets one line per event: ready, typing, cmd <line>, prompt,
receiver <kind> <name> <status> <bytes> [exit code], sender <name> <status> <blocks>,
killed <name>, files <pattern>, paused, break, hangup, back.
"""
import argparse
import fnmatch
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import time
import termios
import tty

SOH, EOT, ACK, NAK, CAN = 0x01, 0x04, 0x06, 0x15, 0x18


class Line:
    def __init__(self, path, raw_path, events_path):
        self.path = path
        self.fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.fd, termios.TCSANOW)
        self.raw = open(raw_path, "ab", buffering=0) if raw_path else None
        self.events = open(events_path, "a", buffering=1) if events_path else None

    def reopen(self):
        """Waits for the pty to be back under its name (a new one) and opens it."""
        os.close(self.fd)
        while True:
            try:
                self.fd = os.open(self.path, os.O_RDWR | os.O_NOCTTY)
                tty.setraw(self.fd, termios.TCSANOW)
                return
            except OSError:
                time.sleep(0.02)

    def event(self, text):
        if self.events:
            self.events.write(text + "\n")

    def write(self, data):
        os.write(self.fd, data)

    def read1(self, timeout):
        """One byte, or None after `timeout` seconds of silence."""
        r, _, _ = select.select([self.fd], [], [], timeout)
        if not r:
            return None
        b = os.read(self.fd, 1)
        if not b:
            raise EOFError
        if self.raw:
            self.raw.write(b)
        return b[0]

    def wait_silence(self, seconds):
        """Reads and drops bytes until the line has been quiet for `seconds`."""
        while self.read1(seconds) is not None:
            pass


def receive_like_cmm2(line, path, quiet=1.5, reject=False):
    """Checksum XMODEM as the CMM2's MMBasic receives it; with `reject`, every block is
    answered with NAK at once, as a receiver that cannot take it."""
    expected = 1
    written = 0
    with open(path, "wb", buffering=0) as out:
        line.write(bytes([NAK]))
        timeouts = 0
        while True:
            c = line.read1(2.0)
            if c is None:
                timeouts += 1
                if timeouts >= 32:
                    line.write(bytes([CAN, CAN, CAN]))
                    line.write(b"\r\nRemote did not respond\r\n")
                    return "timeout", written
                line.write(bytes([NAK]))
                continue
            timeouts = 0
            if c == SOH:
                rest = bytearray()
                while len(rest) < 131:
                    b = line.read1(1.0)
                    if b is None:
                        break
                    rest.append(b)
                ok = len(rest) == 131
                if ok:
                    number, inverse, data, check = rest[0], rest[1], rest[2:130], rest[130]
                    ok = (number ^ inverse) == 0xFF and (sum(data) & 0xFF) == check
                if reject:
                    line.write(bytes([NAK]))
                elif ok and number == expected:
                    out.write(data)
                    written += len(data)
                    expected = (expected + 1) & 0xFF
                    line.write(bytes([ACK]))
                elif ok and number == ((expected - 1) & 0xFF):
                    line.write(bytes([ACK]))  # a repeat of the last block: dropped
                else:
                    line.wait_silence(quiet)
                    line.write(bytes([NAK]))
            elif c == EOT:
                line.wait_silence(quiet)
                line.write(bytes([ACK]))
                return "ok", written
            elif c == CAN:
                return "cancelled", written
            else:
                line.wait_silence(quiet)
                line.write(bytes([NAK]))


def board_error(args, message):
    """An error at the prompt: the PicoMite's "Error : " line, the CMM2's bare message
    followed by its colour resets."""
    if args.picomite:
        return ("\r\nError : %s" % message).encode("latin-1")
    return ("\r\n%s" % message).encode("latin-1") + b"\x1b[?25h\x1b[37m\x1b[m"


def drive_files(args, pattern="*"):
    """The files and folders of the drive that match `pattern` (case blind, as FAT is)."""
    names = sorted(os.listdir(args.drive), key=str.lower)
    return [n for n in names if fnmatch.fnmatch(n.lower(), pattern.lower())]


def find_file(args, name):
    """The drive's file called `name` in any case, or None."""
    for n in os.listdir(args.drive):
        if n.lower() == name.lower() and os.path.isfile(os.path.join(args.drive, n)):
            return os.path.join(args.drive, n)
    return None


def list_files(line, args, pattern):
    """FILES: the drive and path, a line per entry, the counts; a pause after each page."""
    out = ["A:/"]
    dirs = files = 0
    for name in drive_files(args, pattern or "*"):
        path = os.path.join(args.drive, name)
        stamp = time.strftime("%H:%M %d-%m-%Y", time.localtime(os.path.getmtime(path)))
        if os.path.isdir(path):
            dirs += 1
            out.append(stamp + "   <DIR>  " + name)
        else:
            files += 1
            out.append(stamp + "%10d" % os.path.getsize(path) + "  " + name)
    summary = "%d director%s, %d file%s" % (dirs, "y" if dirs == 1 else "ies", files, "" if files == 1 else "s")
    if args.picomite:
        summary += ", %d bytes free" % shutil.disk_usage(args.drive).free
    out.append(summary)
    shown = 0
    line.write(b"\r\n")
    for text in out:
        if shown == args.page_lines:
            pause = b"PRESS ANY KEY ..."
            line.write(pause)
            line.event("paused")
            key = line.read1(None)
            line.write(b"\r" + b" " * len(pause) + b"\r")
            if key == 0x03:
                line.event("break")
                return
            shown = 0
        line.write(text.encode("latin-1") + b"\r\n")
        shown += 1


def send_like_board(line, path, tries=25, wait=1.0):
    """XMODEM SEND as the firmware does it: waits for the receiver's NAK (CRC's 'C' is not
    taken), 128-byte SOH blocks with the last one padded with zeros, then EOT. Returns the
    status and the blocks sent."""
    with open(path, "rb") as f:
        data = f.read()
    blocks = [data[i:i + 128].ljust(128, b"\0") for i in range(0, len(data), 128)]

    def answer():
        """ACK, NAK, CAN (the second of two) or None after `wait` seconds."""
        last = None
        while True:
            c = line.read1(wait)
            if c is None:
                return None
            if c == CAN and last == CAN:
                return CAN
            if c in (ACK, NAK):
                return c
            last = c

    for _ in range(tries):
        c = answer()
        if c == NAK:
            break
        if c == CAN:
            line.write(bytes([ACK]))
            return "cancelled", 0
    else:
        line.write(bytes([CAN, CAN, CAN]))
        return "no-receiver", 0
    for number, block in enumerate(blocks, start=1):
        packet = bytes([SOH, number & 0xFF, 0xFF - (number & 0xFF)]) + block + bytes([sum(block) & 0xFF])
        for _ in range(tries):
            line.write(packet)
            c = answer()
            if c == ACK:
                break
            if c == CAN:
                line.write(bytes([ACK]))
                return "cancelled", number - 1
        else:
            line.write(bytes([CAN, CAN, CAN]))
            return "too-many-errors", number - 1
    for _ in range(tries):
        line.write(bytes([EOT]))
        if answer() == ACK:
            return "ok", len(blocks)
    return "no-eot-ack", len(blocks)


def device_answer(args, text):
    """What PRINT of MM.DEVICE$, MM.VER or MM.INFO(CALLTABLE) prints, or None for
    another command. MMBasic prints a positive number after a space."""
    query = re.fullmatch(r"PRINT +(MM\.DEVICE\$|MM\.VER|MM\.INFO\( *CALLTABLE *\))", text, re.IGNORECASE)
    if not query:
        return None
    what = query.group(1).upper().replace(" ", "")
    if what == "MM.DEVICE$":
        return b"\r\n" + args.device.encode("latin-1") + b"\r\n"
    if what == "MM.VER":
        return b"\r\n " + args.mm_ver.encode("latin-1") + b"\r\n"
    if not args.device.startswith(("PicoMite", "WebMite")):
        return board_error(args, "Invalid option")
    return b"\r\n %d\r\n" % args.call_table


def prompt(args):
    return b"\r\n\x1b[?7h> " if args.picomite else b"\r\n> "


def run_program(line, args):
    """What the program prints: the lines of --program-output spread over
    --program-seconds, or with --endless ticks until Ctrl-C; True when the prompt follows."""
    if args.endless or args.running:
        tick = 0
        while True:
            c = line.read1(0.2)
            if c == 0x03:
                line.write(b"\r\n")
                line.event("break")
                return True
            if c is None:
                tick += 1
                line.write(("tick %d\r\n" % tick).encode("latin-1"))
    lines = args.program_output.split("\n") if args.program_output else []
    for text in lines:
        if args.program_seconds:
            time.sleep(args.program_seconds / len(lines))
        line.write(text.encode("latin-1") + b"\r\n")
    if args.program_fault:
        # The PicoMite's fault handler: the serial console's line, or the USB console's
        # shorter one; then the chip resets and no prompt comes.
        pc, lr = args.program_fault.split(",")
        if args.picomite:
            line.write(("PC=%s LR=%s\r\n" % (pc, lr)).encode("latin-1"))
        else:
            line.write(("*** FAULT PC=%s LR=%s SP=20041F60 CFSR=00000000 HFSR=40000000\r\n" % (pc, lr))
                       .encode("latin-1"))
        line.event("fault")
        return False
    if args.program_error:
        # MMBasic stops the program: the PicoMite shows the line in brackets, then its
        # message; the CMM2 its line number, then its colours back.
        if args.picomite:
            line.write(("[12] x = 1 / 0\r\nError : %s" % args.program_error).encode("latin-1"))
        else:
            line.write(("Error in line 12: %s\r\n\x1b[?25h\x1b[37m\x1b[m" % args.program_error).encode("latin-1"))
        line.event("error")
    return True


def receive_with_rx(line, name, workdir, log, timeout):
    argv = ["rx", "-X"] + (["-t", str(timeout)] if timeout else []) + [name]
    with open(log, "ab") as err:
        code = subprocess.call(argv, stdin=line.fd, stdout=line.fd, stderr=err, cwd=workdir)
    path = os.path.join(workdir, name)
    size = os.path.getsize(path) if os.path.exists(path) else 0
    return ("ok" if code == 0 else "failed"), size, code


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", required=True)
    ap.add_argument("--workdir", required=True)
    ap.add_argument("--receiver", choices=["rx", "cmm2", "deaf", "nak-once"], default="cmm2",
                    help="deaf: XMODEM RECEIVE starts no receiver (the prompt is answered, blocks are not); "
                         "nak-once: one NAK, then nothing")
    ap.add_argument("--raw")
    ap.add_argument("--events")
    ap.add_argument("--rx-timeout", type=int, default=0, help="rx's timeout in tenths of a second")
    ap.add_argument("--quiet", type=float, default=1.5,
                    help="seconds of silence our receiver waits for before a NAK or the last ACK")
    ap.add_argument("--prompt-delay", type=float, default=0.0)
    ap.add_argument("--silent", action="store_true", help="read and answer nothing")
    ap.add_argument("--reject", action="store_true", help="our receiver answers every block with NAK")
    ap.add_argument("--program-output", default="", help="lines (separated by \\n) a RUN prints before its prompt")
    ap.add_argument("--program-seconds", type=float, default=0.0, help="how long those lines take")
    ap.add_argument("--endless", action="store_true", help="a RUN prints until Ctrl-C")
    ap.add_argument("--picomite", action="store_true", help='ESC "[?7h" before each prompt')
    ap.add_argument("--program-fault", default="", metavar="PC,LR",
                    help="after its output, a RUN faults: the fault line (the USB console's with --picomite), no prompt")
    ap.add_argument("--program-error", default="", metavar="MESSAGE",
                    help="after its output, a RUN stops with this MMBasic error (the PicoMite's form with --picomite)")
    ap.add_argument("--drive", help="the folder that is the board's drive (default: --workdir)")
    ap.add_argument("--page-lines", type=int, default=24, help="lines of FILES before each PRESS ANY KEY")
    ap.add_argument("--running", action="store_true", help="a program runs from the start, until Ctrl-C")
    ap.add_argument("--device", help='MM.DEVICE$ (default: "Colour Maximite 2", "PicoMite" with --picomite)')
    ap.add_argument("--mm-ver", help="MM.VER (default: 5.0708, 6.03 with --picomite)")
    ap.add_argument("--call-table", type=int, default=0x100002D4, help="MM.INFO(CALLTABLE) of a PicoMite")
    ap.add_argument("--cfunaddr", type=lambda v: int(v, 16), default=0x10012340,
                    help="where a LOADed program's CSUBs start (hex): PRINT HEX$(PEEK(CFUNADDR name))")
    ap.add_argument("--no-cfunaddr", action="store_true", help="PEEK(CFUNADDR name) is an error")
    ap.add_argument("--outlive-reset", action="store_true",
                    help="when the pty goes, wait for it to come back and answer there again")
    args = ap.parse_args()
    args.device = args.device or ("PicoMite" if args.picomite else "Colour Maximite 2")
    args.mm_ver = args.mm_ver or ("6.03" if args.picomite else "5.0708")
    args.drive = args.drive or args.workdir
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))

    line = Line(args.port, args.raw, args.events)
    line.event("ready")
    typed = bytearray()
    listing = []  # what PRINT DIR$() names next
    loaded = None  # the program LOAD put in program memory
    while True:
        try:
            if args.running:
                run_program(line, args)
                line.write(prompt(args))
                line.event("prompt")
            while True:
                c = line.read1(None)
                if args.silent:
                    continue
                if c == 0x0A:
                    continue
                if c == 0x03:  # Ctrl-C at the prompt drops the line typed so far
                    typed.clear()
                    line.write(prompt(args))
                    line.event("prompt")
                    continue
                if not typed and c != 0x0D:
                    line.event("typing")
                line.write(bytes([c]))  # echo
                if c != 0x0D:
                    typed.append(c)
                    continue
                text = typed.decode("latin-1").strip()
                typed.clear()
                line.event("cmd " + text)
                m = re.fullmatch(r'XMODEM RECEIVE "(.*)"', text)
                r = re.fullmatch(r'RUN "(.*)"', text)
                send = re.fullmatch(r'XMODEM SEND "(.*)"', text, re.IGNORECASE)
                kill = re.fullmatch(r'KILL "(.*)"', text, re.IGNORECASE)
                files = re.fullmatch(r'FILES(?: "(.*)")?', text, re.IGNORECASE)
                dir_first = re.fullmatch(r'PRINT DIR\$\("(.*)", *FILE\)', text, re.IGNORECASE)
                load = re.fullmatch(r'LOAD "(.*)"', text, re.IGNORECASE)
                cfunaddr = re.fullmatch(r'PRINT HEX\$\(PEEK\(CFUNADDR +([A-Za-z_][A-Za-z0-9_.]*)\)\)', text,
                                        re.IGNORECASE)
                # RUN "name", or RUN alone after a LOAD: the program in program memory.
                run_name = r.group(1) if r else (loaded if text.upper() == "RUN" else None)
                if send:
                    path = find_file(args, send.group(1))
                    if path is None:
                        line.write(board_error(args, "Could not find the file"))
                    else:
                        status, blocks = send_like_board(line, path)
                        line.event("sender %s %s %d" % (send.group(1), status, blocks))
                        if status != "ok":
                            line.write(board_error(args, "Too many errors"))
                    line.write(prompt(args))
                    line.event("prompt")
                elif load:
                    if find_file(args, load.group(1)) is None:
                        line.write(board_error(args, "Could not find the file"))
                    else:
                        loaded = load.group(1)
                        line.event("loaded " + loaded)
                    line.write(prompt(args))
                    line.event("prompt")
                elif cfunaddr:
                    if args.no_cfunaddr:
                        line.write(board_error(args, "Syntax"))
                    elif loaded is None:
                        line.write(board_error(args, "Unknown user subroutine"))
                    else:
                        line.write(b"\r\n%X\r\n" % args.cfunaddr)
                    line.write(prompt(args))
                    line.event("prompt")
                elif kill:
                    path = find_file(args, kill.group(1))
                    if path is None:
                        line.write(board_error(args, "Could not find the file"))
                    else:
                        os.remove(path)
                        line.event("killed " + kill.group(1))
                    line.write(prompt(args))
                    line.event("prompt")
                elif files:
                    line.event("files %s" % (files.group(1) or "*"))
                    list_files(line, args, files.group(1))
                    line.write(prompt(args))
                    line.event("prompt")
                elif dir_first or re.fullmatch(r"PRINT DIR\$\(\)", text, re.IGNORECASE):
                    if dir_first:
                        listing = [n for n in drive_files(args, dir_first.group(1))
                                   if os.path.isfile(os.path.join(args.drive, n))]
                    name = listing.pop(0) if listing else ""
                    line.write(b"\r\n" + name.encode("latin-1") + b"\r\n")
                    line.write(prompt(args))
                    line.event("prompt")
                elif m:
                    name = m.group(1)
                    nxt = line.read1(0.05)  # the LF after the CR
                    if nxt is not None and nxt != 0x0A:
                        line.event("stray %02x" % nxt)
                    if args.receiver in ("deaf", "nak-once"):
                        # A board that takes the command but never receives: whatever comes is dropped.
                        if args.receiver == "nak-once":
                            line.write(bytes([NAK]))
                        line.wait_silence(3.0)
                        line.event("receiver %s %s none 0" % (args.receiver, name))
                        continue
                    if args.receiver == "rx":
                        status, size, code = receive_with_rx(line, name, args.drive, os.path.join(args.workdir, "rx.log"),
                                                             args.rx_timeout)
                        line.event("receiver rx %s %s %d %d" % (name, status, size, code))
                    else:
                        status, size = receive_like_cmm2(line, os.path.join(args.drive, name), args.quiet, args.reject)
                        line.event("receiver cmm2 %s %s %d" % (name, status, size))
                    time.sleep(args.prompt_delay)
                    line.write(prompt(args))
                    line.event("prompt")
                elif run_name is not None:
                    path = os.path.join(args.drive, run_name)
                    size = os.path.getsize(path) if os.path.exists(path) else -1
                    line.write(("\r\nRAN %s %d\r\n" % (run_name, size)).encode("latin-1"))
                    line.event("ran " + run_name)
                    if run_program(line, args):
                        line.write(prompt(args))
                        line.event("prompt")
                elif device_answer(args, text) is not None:
                    line.write(device_answer(args, text))
                    line.write(prompt(args))
                    line.event("prompt")
                elif text == "":
                    line.write(prompt(args))
                    line.event("prompt")
                else:
                    line.write(b"\r\nError: Unknown command" + prompt(args))
        except (EOFError, OSError):
            line.event("hangup")
            if not args.outlive_reset:
                return
            # The board starts afresh: nothing typed before the reset counts.
            line.reopen()
            line.event("back")
            typed.clear()
            listing = []
            args.running = False


if __name__ == "__main__":
    main()
