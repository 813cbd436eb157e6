#!/usr/bin/env python3
"""Writes two releases of a game folder for the comparison benchmark:

  make_release_trees.py DIR [--files N] [--mib M]

DIR/old holds N files (default 3000) of M MiB in all (default 1024) in two
levels of subfolders, most of them small and a few large, as a game's data
is. DIR/new is a full copy of it (no links: a tool that saw one inode twice
could skip reading it) with the changes of a typical update: 8 files
changed in their last byte only (so that finding the difference means
reading them whole), 5 changed in size, 5 new files (18 entries), and 5
files removed. The same arguments always give the same trees; when DIR/done names
them, nothing is written again.
"""
import argparse
import os
import random
import shutil

POOL = 64 << 20


def sizes(count, total, rng):
    """count sizes summing to about total: a long tail of large files."""
    weights = [rng.lognormvariate(0, 1.6) for _ in range(count)]
    scale = total / sum(weights)
    return [max(1, int(w * scale)) for w in weights]


def write_slice(path, pool, size, rng):
    with open(path, "wb") as out:
        left = size
        while left:
            start = rng.randrange(0, POOL - min(left, POOL // 2))
            piece = min(left, POOL // 2)
            out.write(pool[start:start + piece])
            left -= piece


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dir")
    parser.add_argument("--files", type=int, default=3000)
    parser.add_argument("--mib", type=int, default=1024)
    args = parser.parse_args()
    stamp = f"{args.files} files, {args.mib} MiB\n"
    done = os.path.join(args.dir, "done")
    if os.path.exists(done) and open(done).read() == stamp:
        return
    shutil.rmtree(args.dir, ignore_errors=True)
    rng = random.Random(13)
    pool = os.urandom(POOL)
    old, new = os.path.join(args.dir, "old"), os.path.join(args.dir, "new")
    paths = []
    for i, size in enumerate(sizes(args.files, args.mib << 20, rng)):
        folder = f"{i % 30:02d}/{i // 30 % 5}"
        os.makedirs(os.path.join(old, folder), exist_ok=True)
        path = f"{folder}/{i:04d}.d"  # entry names hold at most 15 bytes
        write_slice(os.path.join(old, path), pool, size, rng)
        paths.append(path)
    shutil.copytree(old, new)

    picked = rng.sample(paths, 18)
    for path in picked[:8]:
        with open(os.path.join(new, path), "r+b") as f:
            f.seek(-1, os.SEEK_END)
            last = f.read(1)
            f.seek(-1, os.SEEK_END)
            f.write(bytes([last[0] ^ 0xFF]))
    for path in picked[8:13]:
        with open(os.path.join(new, path), "ab") as f:
            f.write(b"1.01")
    for path in picked[13:18]:
        os.remove(os.path.join(new, path))
    for i in range(5):
        write_slice(os.path.join(new, f"{i:02d}/0/new{i}.d"), pool, 100000 + i, rng)
    with open(done, "w") as f:
        f.write(stamp)


if __name__ == "__main__":
    main()
