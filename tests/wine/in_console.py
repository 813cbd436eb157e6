#!/usr/bin/env python3
"""Runs a command in a pseudo-terminal of its own and prints what it showed.

Started from a terminal, Wine gives a program a real console (GetConsoleMode
succeeds, WriteConsoleW writes, _getch reads keys) that is this run's alone,
as the console Explorer opens for a program dropped onto. What the console
drew is printed with the terminal's control sequences and carriage returns
taken out; the exit status is the command's.

With --key, the program must ask for a key: the prompt must show, the
program must still be running a while after it, and it must end once a key
is sent. Without --key, a prompt is an error.

usage: in_console.py [--key] [--limit SECONDS] COMMAND [ARGS...]
"""
import argparse
import fcntl
import os
import pty
import re
import select
import struct
import sys
import termios
import time

# The prompt in English and as a Japanese user's Windows shows it.
PROMPTS = (b"Press any key to close this window.", "何かキーを押すと、このウィンドウが閉じます。".encode())
# Long enough for the program to have ended had it not waited.
PATIENCE = 5.0
CONTROL = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]|\x1b[()][0-9A-Za-z]|\r")
# The console draws a run of spaces as a move of the cursor.
FORWARD = re.compile(rb"\x1b\[([0-9]*)C")


def plain(shown):
    spaced = FORWARD.sub(lambda m: b" " * int(m.group(1) or b"1"), shown)
    return CONTROL.sub(b"", spaced)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--key", action="store_true")
    parser.add_argument("--limit", type=float, default=600)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()

    pid, fd = pty.fork()
    if pid == 0:
        os.execvp(args.command[0], args.command)
    # Wide enough that no line of the tool wraps.
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 250, 0, 0))

    shown = b""
    status = None
    prompt_seen = None
    key_sent = False
    deadline = time.monotonic() + args.limit
    while status is None and time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.5)
        if ready:
            try:
                data = os.read(fd, 65536)
            except OSError:  # the terminal's other side is gone
                data = b""
            shown += data
        if prompt_seen is None and any(prompt in plain(shown) for prompt in PROMPTS):
            prompt_seen = time.monotonic()
        done, raw = os.waitpid(pid, os.WNOHANG)
        if done:
            status = os.waitstatus_to_exitcode(raw)
            break
        if prompt_seen is not None and not key_sent and time.monotonic() - prompt_seen > PATIENCE:
            os.write(fd, b"q")
            key_sent = True
    if status is None:
        os.kill(pid, 9)
        os.waitpid(pid, 0)
        sys.stderr.write("in_console: the command did not end\n")
        status = 124
    # Wine's console may still be drawing what the program wrote after the
    # command ended; on a loaded machine that takes a while.
    try:
        while select.select([fd], [], [], 1.0)[0]:
            data = os.read(fd, 65536)
            if not data:
                break
            shown += data
    except OSError:
        pass

    sys.stdout.buffer.write(plain(shown))
    sys.stdout.flush()
    if args.key and prompt_seen is None:
        sys.stderr.write("in_console: no key was asked for\n")
        return 125
    if args.key and not key_sent:
        sys.stderr.write("in_console: the program ended without waiting for the key\n")
        return 125
    if not args.key and prompt_seen is not None:
        sys.stderr.write("in_console: a key was asked for\n")
        return 125
    return status


if __name__ == "__main__":
    sys.exit(main())
