#!/usr/bin/env python3
"""Every file-system call of a whole run, failed or killed one at a time with
strace's syscall injection, for three programs: the native updater, updpack
create and updpack extract.

A plain traced run of each program lists the calls it makes and how often
(strace counts per thread, so the most in any one thread). Then invocation N
of each call is run once failing with the error a disk or a refused path
gives (inject=CALL:error=E:when=N) and once with the process killed there
(inject=CALL:signal=SIGKILL:when=N). After every run:

- the files that must never be cut (uninst.lst and every entry the updater
  installs; the output updater file;
  each extracted file) are the old file (absent only where there was none)
  or the complete new one, byte for byte, a regular file with one link;
- nothing changed in the sandbox around the folder the program writes;
- after an injected error no temporary file is left (a kill may leave one),
  and exit status 0 comes only with everything in place, as a clean run
  leaves it;
- after a kill, a run without injection ends with exit status 0 and the
  state of a clean run; for the updater, its folder is then byte for byte
  what one clean run leaves (the next run clears what a killed one left).

Prints the number of injection points per program and in total.
BUILD_DIR and SOURCE_DIR come from CTest (default: build/native of this tree).

  syscall_faults.py [PROGRAM [CALL [N]]]   only these points (updater,
                                           create, extract), to look into one
"""
import collections
import concurrent.futures
import hashlib
import os
import queue
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile

SOURCE_DIR = os.environ.get("SOURCE_DIR", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
BUILD_DIR = os.environ.get("BUILD_DIR", os.path.join(SOURCE_DIR, "build", "native"))
UPDATER = os.path.join(BUILD_DIR, "updater")
UPDPACK = os.path.join(BUILD_DIR, "updpack")
REGISTRY = os.path.join(SOURCE_DIR, "scripts", "posix_registry.sh")
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "helpers"))
from stub_image import stub_image  # noqa: E402

GAME_KEY = "HKLM\\Software\\WOW6432Node\\Ormica\\Quenlith"
WORKERS = 2
# A run that takes longer has hung.
RUN_TIMEOUT = 20

# The error each call meets on a failing disk or at a refused path.
PATH_CALLS = {"openat", "open", "creat", "newfstatat", "fstat", "stat", "lstat", "statx", "access",
              "faccessat", "faccessat2", "chmod", "fchmod", "fchmodat", "rename", "renameat", "renameat2",
              "link", "linkat", "unlink", "unlinkat", "mkdir", "mkdirat", "rmdir", "readlink", "readlinkat"}
WRITE_CALLS = {"write", "pwrite64", "writev", "pwritev", "pwritev2", "copy_file_range", "fallocate",
               "sendfile"}
# The program's own start, and memory mappings (an allocation that fails is
# the RLIMIT_AS case of fault_injection_test).
NOT_INJECTED = {"execve", "mmap"}


def error_for(call):
    if call in PATH_CALLS:
        return "EACCES"
    return "ENOSPC" if call in WRITE_CALLS else "EIO"


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def snapshot(root, skip=()):
    """Each path below root: type, mode, links, size, link target, digest."""
    result = {}
    for folder, dirs, files in os.walk(root):
        rel_folder = os.path.relpath(folder, root)
        dirs[:] = [d for d in dirs if os.path.normpath(os.path.join(rel_folder, d)) not in skip]
        for name in dirs + files:
            path = os.path.join(folder, name)
            rel = os.path.normpath(os.path.join(rel_folder, name))
            st = os.lstat(path)
            kind = stat.S_IFMT(st.st_mode)
            link = os.readlink(path) if stat.S_ISLNK(st.st_mode) else None
            digest = hashlib.md5(read(path)).hexdigest() if stat.S_ISREG(st.st_mode) else None
            result[rel] = (kind, stat.S_IMODE(st.st_mode), st.st_nlink, st.st_size if digest else 0, link, digest)
    return result


def differences(got, want):
    lines = [f"{p} unexpected" for p in sorted(got.keys() - want.keys())]
    lines += [f"{p} missing" for p in sorted(want.keys() - got.keys())]
    lines += [f"{p} differs" for p in sorted(got.keys() & want.keys()) if got[p] != want[p]]
    return ", ".join(lines[:5])


class Program:
    """One program under test: its sandbox (a folder that holds the folder it
    writes, `target`, and whatever it reads), and how it is run there."""

    name = ""
    target = ""
    atomic = ()
    # Whether a run after a kill leaves exactly what a clean run leaves,
    # with nothing of the killed run's.
    clears_leftovers = False

    def __init__(self, work):
        self.work = work
        self.template = os.path.join(work, self.name + ".template")
        self.reference = os.path.join(work, self.name + ".reference")

    def fill(self, box):
        """Puts the sandbox's fixed part (all but the target folder) in box."""
        shutil.copytree(self.template, box, ignore=lambda d, names: [self.target] if d == self.template else [])

    def reset_target(self, box):
        target = os.path.join(box, self.target)
        shutil.rmtree(target, ignore_errors=True)
        shutil.copytree(os.path.join(self.template, self.target), target, symlinks=True)

    def run(self, box, prefix=()):
        argv, cwd, env = self.command(box)
        with open(os.path.join(self.work, "yes")) as answer:
            # A session of its own: a tracee whose strace is gone runs on
            # untraced, and a hung one must not outlive the test.
            child = subprocess.Popen(list(prefix) + argv, cwd=cwd, env=env, stdin=answer,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True)
            try:
                _, shown = child.communicate(timeout=RUN_TIMEOUT)
            except subprocess.TimeoutExpired:
                os.killpg(child.pid, signal.SIGKILL)
                child.communicate()
                return None, "hung"
        return child.returncode, shown.decode("utf-8", "replace").strip()


class Updater(Program):
    # A game folder with a subfolder, an older a.txt, a file of the user's own
    # and an uninstall list that already names a.txt.
    name, target, atomic = "updater", "game", ("uninst.lst", "fwn.hvl", "a.txt", "b.dat", "Sub/c.txt")
    clears_leftovers = True

    def fill(self, box):
        super().fill(box)
        env = dict(os.environ, QUENLITH_POSIX_REGISTRY=os.path.join(box, "reg"))
        subprocess.run([REGISTRY, "set", GAME_KEY, "InstalledFolder", "REG_SZ", os.path.join(box, "game")],
                       env=env, check=True)

    def command(self, box):
        env = dict(os.environ, QUENLITH_POSIX_REGISTRY=os.path.join(box, "reg"),
                   QUENLITH_POSIX_MUTEX_DIR=box + ".mutex",
                   QUENLITH_POSIX_MODULE_PATH=os.path.join(box, "Update.exe"))
        os.makedirs(box + ".mutex", exist_ok=True)
        return [UPDATER], box, env


class Create(Program):
    # Replaces an older output file.
    name, target, atomic = "create", "out", ("Update.exe",)

    def command(self, box):
        return ([UPDPACK, "create", "-q", "-o", "out/Update.exe", "--stub", "stub.exe",
                 "files/a.txt", "files/b.dat", "files/Sub_c.txt"], box, None)


class Extract(Program):
    # Into a folder that holds an older a.txt; makes Sub/.
    name, target, atomic = "extract", "x", ("fwn.hvl", "a.txt", "b.dat", "Sub/c.txt")

    def command(self, box):
        return [UPDPACK, "extract", "Update.exe", "x"], box, None


def make_fixtures(work):
    files = {"a.txt": b"alpha, new\n", "b.dat": os.urandom(3000), "Sub_c.txt": b"charlie\n"}
    for name, data in files.items():
        write(os.path.join(work, "files", name), data)
    write(os.path.join(work, "stub.exe"), stub_image())
    write(os.path.join(work, "yes"), b"y\n")

    # The package, its third entry renamed to Sub\c.txt (same length) in the
    # entry table and in the verification list: the updater writes it into
    # the subfolder, and the checksum covers the data only.
    package = os.path.join(work, "Update.exe")
    subprocess.run([UPDPACK, "create", "-q", "-o", package, "--stub", os.path.join(work, "stub.exe")]
                   + [os.path.join(work, "files", n) for n in files], check=True)
    data = read(package)
    assert data.count(b"Sub_c.txt\0") == 2
    write(package, data.replace(b"Sub_c.txt\0", b"Sub\\c.txt\0"))
    subprocess.run([UPDPACK, "verify", package], stdout=subprocess.DEVNULL, check=True)

    t = os.path.join(work, "updater.template")
    os.makedirs(os.path.join(t, "game", "Sub"))
    os.makedirs(os.path.join(t, "reg"))
    shutil.copy(package, t)
    write(os.path.join(t, "game", "a.txt"), b"alpha, old\n")
    write(os.path.join(t, "game", "readme.txt"), b"the user's own\n")
    write(os.path.join(t, "game", "uninst.lst"), b"readme.txt\na.txt\n\0")

    t = os.path.join(work, "create.template")
    for name, data in files.items():
        write(os.path.join(t, "files", name), data)
    shutil.copy(os.path.join(work, "stub.exe"), t)
    write(os.path.join(t, "out", "Update.exe"), b"an older updater\n")

    t = os.path.join(work, "extract.template")
    os.makedirs(t)
    shutil.copy(package, t)
    write(os.path.join(t, "x", "a.txt"), b"alpha, old\n")
    return files


def reference(program, files):
    """A plain run, checked on its own; its target folder is the expected
    final state. Returns the most invocations of each call in one thread."""
    box = program.reference
    program.fill(box)
    program.reset_target(box)
    calls = box + ".calls"
    status, shown = program.run(box, ["strace", "-f", "-qq", "-o", calls, "-e", "trace=%file,%desc"])
    if status != 0:
        sys.exit(f"FAIL: {program.name}: the plain run ended with {status}: {shown}")
    target = os.path.join(box, program.target)
    if program.name == "create":
        subprocess.run([UPDPACK, "verify", os.path.join(target, "Update.exe")], stdout=subprocess.DEVNULL,
                       check=True)
    else:
        for name, data in files.items():
            assert read(os.path.join(target, name.replace("Sub_", "Sub/"))) == data, name
    if program.name == "updater":
        assert read(os.path.join(target, "uninst.lst")) == b"readme.txt\na.txt\nfwn.hvl\nb.dat\nSub\\c.txt\n\0"
        assert read(os.path.join(target, "readme.txt")) == b"the user's own\n"
    per_thread = collections.Counter()
    for line in open(calls, encoding="utf-8", errors="replace"):
        m = re.match(r"(\d+) +(\w+)\(", line)
        if m and m.group(2) not in NOT_INJECTED:
            per_thread[m.groups()] += 1
    most = {}
    for (_, call), n in per_thread.items():
        most[call] = max(most.get(call, 0), n)
    return dict(sorted(most.items()))


def check_state(program, box, around, status, after_error):
    """The first violation of the rules in the docstring, or None. Returns
    also the paths that are neither the template's nor a clean run's."""
    got_around = snapshot(box, skip={program.target})
    if got_around != around:
        return f"the sandbox around {program.target}/ changed: {differences(got_around, around)}", set()
    target = os.path.join(box, program.target)
    old_target = os.path.join(program.template, program.target)
    new_target = os.path.join(program.reference, program.target)
    for rel in program.atomic:
        path, old = os.path.join(target, rel), os.path.join(old_target, rel)
        if not os.path.lexists(path):
            if os.path.exists(old):
                return f"{rel} is gone", set()
            continue
        st = os.lstat(path)
        if not stat.S_ISREG(st.st_mode):
            return f"{rel} is not a regular file", set()
        if st.st_nlink != 1:
            return f"{rel} has {st.st_nlink} links", set()
        data = read(path)
        if data != read(os.path.join(new_target, rel)) and not (os.path.exists(old) and data == read(old)):
            return f"{rel} is neither the old nor the complete new file ({len(data)} bytes)", set()
    got = snapshot(target)
    final = snapshot(new_target)
    extra = got.keys() - final.keys() - snapshot(old_target).keys()
    if extra and after_error:
        return f"left behind after an error: {' '.join(sorted(extra))}", extra
    if status == 0:
        # What is installed: types and contents (a mode that could not be
        # set is not a missing file).
        got = {p: v[:1] + v[2:] for p, v in got.items() if p not in extra}
        final = {p: v[:1] + v[2:] for p, v in final.items()}
        if got != final:
            return f"exit status 0, but not everything is in place: {differences(got, final)}", extra
    return None, extra


def point(program, slot, call, n, mode):
    """One injection point; returns None or what went wrong."""
    if mode == "error":
        action, fired = "error=" + error_for(call), "(INJECTED)"
    else:
        action, fired = "signal=SIGKILL", "+++ killed by SIGKILL +++"
    box, around = slot
    program.reset_target(box)
    trace = box + ".trace"
    # (strace 6.1 does not deliver an injected signal under --seccomp-bpf.)
    prefix = ["strace", "-f", "-q", "-o", trace, "-e", "trace=" + call, "-e", f"inject={call}:{action}:when={n}"]
    status, shown = program.run(box, prefix)
    if status is None:
        return "the run hung"
    if fired not in read(trace).decode("utf-8", "replace"):
        return "the point was never reached"
    if mode == "kill" and status != -9:
        return f"exit status {status}, not killed"
    why, extra = check_state(program, box, around, status, mode == "error")
    if why:
        return f"(exit {status}) {why}"
    if mode == "kill":
        status, shown = program.run(box)
        if status != 0:
            return f"the run after the kill ended with {status}: {shown}"
        why, later = check_state(program, box, around, status, False)
        if why or later - extra:
            return f"the run after the kill: {why or 'new files ' + ' '.join(sorted(later - extra))}"
        if program.clears_leftovers:
            got = snapshot(os.path.join(box, program.target))
            clean = snapshot(os.path.join(program.reference, program.target))
            if got != clean:
                return f"the run after the kill does not leave what a clean run leaves: {differences(got, clean)}"
    return None


def main():
    work = tempfile.mkdtemp()
    try:
        files = make_fixtures(work)
        programs = [Updater(work), Create(work), Extract(work)]
        jobs = []
        for program in programs:
            counts = reference(program, files)
            program.counts = counts
            for call, most in counts.items():
                for n in range(1, most + 1):
                    jobs += [(program, call, n, "error"), (program, call, n, "kill")]
        wanted = sys.argv[1:]
        jobs = [job for job in jobs if [job[0].name, job[1], str(job[2])][:len(wanted)] == wanted]

        # Each worker has a sandbox per program of its own, made once; each
        # point resets only the target folder.
        slots = queue.Queue()
        for w in range(WORKERS):
            boxes = {}
            for program in programs:
                box = os.path.join(work, f"{program.name}.{w}")
                program.fill(box)
                boxes[program.name] = (box, snapshot(box, skip={program.target}))
            slots.put(boxes)

        def run(job):
            program, call, n, mode = job
            boxes = slots.get()
            try:
                why = point(program, boxes[program.name], call, n, mode)
                if why and why.startswith("the sandbox around"):
                    box = boxes[program.name][0]
                    shutil.rmtree(box)
                    program.fill(box)
                return why
            finally:
                slots.put(boxes)

        with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
            results = list(pool.map(run, jobs))

        failures = []
        for program in programs:
            tried = sum(1 for job in jobs if job[0] is program)
            calls = ", ".join(f"{c} x{n}" for c, n in program.counts.items())
            print(f"{program.name}: {tried} injection points ({calls}; each failed and killed)")
        print(f"total: {len(jobs)} injection points")
        for (program, call, n, mode), why in zip(jobs, results):
            if why:
                action = "signal=SIGKILL" if mode == "kill" else "error=" + error_for(call)
                failures.append(f"FAIL {program.name} {call}:{action}:when={n}: {why}")
        if failures:
            print(f"{len(failures)} points failed:")
            print("\n".join(failures))
            return 1
        print("ok")
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
