#!/usr/bin/env python3
"""Which way the native updater writes each file, and what updpack preview
says of it, on a table of folders: install folders of 242, 243 and 248 bytes
with entries at the top and in a subfolder, a folder where the player may
write the game's files but not create new ones, a file system without a
free inode, a sticky folder with another user's file, a FIFO and a link in
a target's place, leftovers of a killed run.

For every row the updater runs on one copy of the folder and the preview on
another, as the same user; then:
- the updater's exit status, the preview's and the row's are one;
- each entry the preview calls written holds its new content, and it was
  written in place (same inode) exactly where the preview and the row say
  so; the entry the run stops at, and those after it, are as they were;
- uninst.lst gained the preview's lines, or is as it was;
- nothing of the updater's own new files is left, and whatever else stood
  in the folder (a link's target, a link under a new file's name) is as it
  was.

Rows that need root (another user, a mount) are skipped without it.
BUILD_DIR and SOURCE_DIR come from CTest.
"""
import json
import os
import shutil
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
from updater_package import package, updater_file  # noqa: E402

GAME_KEY = "HKLM\\Software\\WOW6432Node\\Ormica\\Quenlith"
USER = "quenlith-e2e"
ROOT = os.geteuid() == 0
FAMILIES = ("update-entry.t", "uninst.t")


def write(path, data, mode=None):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    if mode is not None:
        os.chmod(path, mode)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def folder_of(base, length):
    """A path of exactly length bytes below base, made of one long name."""
    name_length = length - len(base) - 1
    assert 1 <= name_length <= 255, (base, length)
    return os.path.join(base, "g" * name_length)


def state(folder):
    """Each name below folder (links not followed): kind, inode, content."""
    result = {}
    for top, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(top, name)
            st = os.lstat(path)
            content = read(path) if stat.S_ISREG(st.st_mode) else os.readlink(path) if stat.S_ISLNK(st.st_mode) else None
            result[os.path.relpath(path, folder)] = (stat.S_IFMT(st.st_mode), st.st_ino, content)
    return result


class Row:
    """One case: entries (stored name, content), a way to lay out the game
    folder, the status, and per entry 'beside', 'in place' or 'stop'."""

    def __init__(self, label, entries, paths, status, lay, length=None, user=False, mount=False, list_path=None):
        self.label, self.entries, self.paths, self.status = label, entries, paths, status
        self.lay, self.length, self.user, self.mount, self.list_path = lay, length, user, mount, list_path


def lay_common(game):
    write(os.path.join(game, "game.ini"), b"game 1.00")
    write(os.path.join(game, "data", "map", "02.map"), b"map 1.00")
    write(os.path.join(game, "uninst.lst"), b"game.exe\n\0")


def lay_no_create(game):
    """Files the player may write, in folders where they may create none."""
    lay_common(game)
    for top, dirs, files in os.walk(game):
        for name in files:
            os.chmod(os.path.join(top, name), 0o666)
    for top in [game, os.path.join(game, "data"), os.path.join(game, "data", "map")]:
        os.chmod(top, 0o555)


def lay_sticky(game):
    """A folder anyone may create in, sticky: the player's own game.ini, and
    root's other.dat and uninst.lst, which anyone may write."""
    lay_common(game)
    write(os.path.join(game, "other.dat"), b"root's", 0o666)
    os.chmod(os.path.join(game, "uninst.lst"), 0o666)
    uid, gid = user_ids()
    os.chown(os.path.join(game, "game.ini"), uid, gid)
    os.chmod(game, 0o1777)


def lay_foreign(game):
    """Folders the player may write, with root's files, which they may not."""
    lay_common(game)
    os.chmod(os.path.join(game, "game.ini"), 0o644)
    os.chmod(os.path.join(game, "uninst.lst"), 0o666)
    for top in [game, os.path.join(game, "data"), os.path.join(game, "data", "map")]:
        os.chmod(top, 0o777)


def lay_fifo(game):
    lay_common(game)
    os.remove(os.path.join(game, "game.ini"))
    os.mkfifo(os.path.join(game, "game.ini"))


def lay_link(game):
    """game.ini a link to a file outside the folder."""
    lay_common(game)
    os.remove(os.path.join(game, "game.ini"))
    write(os.path.join(game, "..", "outside.txt"), b"outside")
    os.symlink("../outside.txt", os.path.join(game, "game.ini"))


def lay_leftovers(game):
    """What a killed run leaves, and a link under a new file's name."""
    lay_common(game)
    write(os.path.join(game, "update-entry.t00"), b"cut")
    write(os.path.join(game, "data", "map", "update-entry.t07"), b"cut")
    write(os.path.join(game, "uninst.t00"), b"cut")
    write(os.path.join(game, "..", "outside.txt"), b"outside")
    os.symlink("../outside.txt", os.path.join(game, "update-entry.t01"))
    os.mkdir(os.path.join(game, "update-entry.t02"))


def lay_full(game):
    """A file system whose every inode is taken once the game is laid out."""
    lay_common(game)
    n = 0
    while True:
        try:
            open(os.path.join(game, f"fill{n}"), "wb").close()
        except OSError:
            break
        n += 1


def user_ids():
    out = subprocess.run(["id", "-u", USER], capture_output=True, text=True)
    if out.returncode != 0:
        return None
    gid = subprocess.run(["id", "-g", USER], capture_output=True, text=True, check=True).stdout
    return int(out.stdout), int(gid)


GAME_INI = ("game.ini", b"game 1.02, longer")
MAP = ("data\\map\\02.map", b"map 1.02")
NEW = ("new.txt", b"new file")
OTHER = ("other.dat", b"other 1.02")

ROWS = [
    Row("242-byte folder", [GAME_INI, NEW, MAP], ["beside", "beside", "in place"], 0, lay_common, length=242),
    Row("243-byte folder", [GAME_INI, NEW, MAP], ["in place", "in place", "in place"], 0, lay_common, length=243),
    Row("248-byte folder: a subfolder entry's path does not fit", [GAME_INI, MAP], ["in place", "stop"],
        0x80000004, lay_common, length=248),
    Row("no right to create files: existing files written in place", [GAME_INI, MAP], ["in place", "in place"], 0,
        lay_no_create, user=True, list_path="in place"),
    Row("no right to create files: a new entry", [GAME_INI, NEW], ["in place", "stop"], 0x80000004, lay_no_create,
        user=True),
    Row("no free inode", [GAME_INI, MAP], ["in place", "in place"], 0, lay_full, mount=True, list_path="in place"),
    Row("no free inode: a new entry", [GAME_INI, NEW], ["in place", "stop"], 0x80000004, lay_full, mount=True),
    Row("sticky folder: the player's file, then another user's", [GAME_INI, OTHER], ["beside", "stop"], 0x80000004,
        lay_sticky, user=True),
    Row("sticky folder: another user's uninst.lst", [GAME_INI], ["beside"], 0x80000005, lay_sticky, user=True),
    Row("another user's file in a folder the player may write", [GAME_INI, MAP], ["beside", "beside"], 0,
        lay_foreign, user=True),
    Row("a FIFO in a target's place", [MAP, GAME_INI], ["beside", "stop"], 0x80000004, lay_fifo),
    Row("a link in a target's place", [GAME_INI], ["beside"], 0, lay_link),
    Row("a link in a target's place, written in place", [GAME_INI], ["stop"], 0x80000004, lay_link, length=243),
    Row("leftovers of a killed run, and an entry named like the new list", [GAME_INI, MAP, ("uninst.t01", b"entry")],
        ["beside", "beside", "beside"], 0, lay_leftovers),
]


def as_user(row):
    if not row.user:
        return []
    return ["setpriv", f"--reuid={USER}", f"--regid={USER}", "--clear-groups", "--"]


def run_updater(row, box, game):
    registry = os.path.join(box, "reg")
    env = dict(os.environ, QUENLITH_POSIX_REGISTRY=registry, QUENLITH_POSIX_MUTEX_DIR=os.path.join(box, "mutex"),
               QUENLITH_POSIX_MODULE_PATH=os.path.join(box, "Update.exe"))
    subprocess.run([REGISTRY, "set", GAME_KEY, "InstalledFolder", "REG_SZ", game], env=env, check=True)
    os.makedirs(env["QUENLITH_POSIX_MUTEX_DIR"], mode=0o777, exist_ok=True)
    os.chmod(env["QUENLITH_POSIX_MUTEX_DIR"], 0o777)
    for top, dirs, files in os.walk(registry):
        for name in dirs:
            os.chmod(os.path.join(top, name), 0o755)
    done = subprocess.run(as_user(row) + [UPDATER], input=b"y\n", capture_output=True, env=env, timeout=30)
    return done.returncode & 0xFF, done.stderr.decode("utf-8", "replace")


def run_preview(row, box, game):
    done = subprocess.run(as_user(row) + [UPDPACK, "preview", "--json", os.path.join(box, "Update.exe"), game],
                          capture_output=True, timeout=30)
    return json.loads(done.stdout)


def check(row, work, index):
    """Runs one row; returns what went wrong, or None."""
    # Two boxes alike: one for the updater, one for the preview.
    games = []
    for side in ("run", "preview"):
        box = os.path.join(work, f"{index}.{side}")
        os.makedirs(box)
        os.chmod(box, 0o755)
        if row.mount:
            mount = os.path.join(box, "fs")
            os.makedirs(mount)
            mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m,nr_inodes=64,mode=755", "tmpfs", mount],
                                     capture_output=True)
            if mounted.returncode != 0:
                return "skip: cannot mount a tmpfs here"
            box_game = os.path.join(mount, "game")
        else:
            box_game = folder_of(box, row.length) if row.length else os.path.join(box, "game")
        write(os.path.join(box, "Update.exe"), updater_file(package(
            [(name.encode("shift_jis"), data) for name, data in row.entries])), 0o644)
        row.lay(box_game)
        games.append((box, box_game))
    (box, game), (preview_box, preview_game) = games
    before = state(game)
    status, shown = run_updater(row, box, game)
    preview = run_preview(row, preview_box, preview_game)
    after = state(game)
    status_name = f"0x{status | 0x80000000:08X}" if status else "0"
    if status != (row.status & 0xFF) or preview["status"] != row.status:
        return f"updater exit {status_name}, preview {preview['status']:#x}, row {row.status:#x}: {shown}"

    entries = preview["entries"]
    for i, (name, data) in enumerate(row.entries):
        rel = name.replace("\\", "/")
        want = row.paths[i]
        said = entries[i] if i < len(entries) else None
        if want == "stop":
            if said is None or "problem" not in said or preview["stopsAt"] != i:
                return f"{name}: the preview does not stop here: {said}"
            if after.get(rel) != before.get(rel):
                return f"{name}: the entry the run stops at changed"
            for later, _ in row.entries[i + 1:]:
                if after.get(later) != before.get(later):
                    return f"{later}: changed after the stop"
            break
        if said is None or "problem" in said:
            return f"{name}: the preview says it is not written: {said}"
        if ("inPlace" in said) != (want == "in place"):
            return f"{name}: the preview says {said.get('inPlace', 'beside')}, the row {want}"
        kind, inode, content = after.get(rel, (None, None, None))
        if kind != stat.S_IFREG or content != data:
            return f"{name}: not the new content: {after.get(rel)}"
        old = before.get(rel)
        if old is not None and old[0] == stat.S_IFREG and (old[1] == inode) != (want == "in place"):
            return f"{name}: written {'in place' if old[1] == inode else 'beside'}, the row says {want}"

    # The list: the preview's lines gained, by the path it says; or as it was.
    list_before, list_after = before["uninst.lst"], after["uninst.lst"]
    if row.status == 0:
        gained = "".join(line + "\n" for line in preview["uninstallList"]["gained"])
        if list_after[2] != list_before[2][:-1] + gained.encode("shift_jis") + b"\0":
            return f"uninst.lst: {list_after[2]!r}, the preview gains {gained!r}"
        said = "in place" if "inPlace" in preview["uninstallList"] else "beside"
        done = "in place" if list_before[1] == list_after[1] else "beside"
        if said != done or said != (row.list_path or "beside"):
            return f"uninst.lst written {done}, the preview says {said}, the row {row.list_path or 'beside'}"
    elif list_after != list_before:
        return "uninst.lst changed"
    elif row.status == 0x80000005 and preview["uninstallList"]["updated"]:
        return "the preview says uninst.lst is updated"

    # No new file of the updater's is left; a link or a folder under such a
    # name, and what a link names, are as they were.
    entry_names = {name.replace("\\", "/") for name, _ in row.entries}
    for rel, value in after.items():
        base = os.path.basename(rel)
        if rel in entry_names:
            continue
        if base.startswith(FAMILIES) and value[0] == stat.S_IFREG:
            return f"{rel} is left"
        if base.startswith(FAMILIES) and before.get(rel) != value:
            return f"{rel} changed"
    outside = os.path.join(game, "..", "outside.txt")
    if os.path.exists(outside) and read(outside) != b"outside":
        return "the file a link names changed"
    return None


def main():
    work = tempfile.mkdtemp()
    os.chmod(work, 0o755)
    failures = 0
    try:
        for index, row in enumerate(ROWS):
            if (row.user or row.mount) and (not ROOT or user_ids() is None):
                print(f"skip: {row.label}: needs root and the user {USER}")
                continue
            try:
                why = check(row, work, index)
            finally:
                for side in ("run", "preview"):
                    mount = os.path.join(work, f"{index}.{side}", "fs")
                    if row.mount and os.path.ismount(mount):
                        subprocess.run(["umount", mount], check=False)
            if why and why.startswith("skip:"):
                print(f"{why} ({row.label})")
            elif why:
                failures += 1
                print(f"FAIL: {row.label}: {why}")
            else:
                print(f"ok: {row.label}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
