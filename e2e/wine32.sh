#!/usr/bin/env bash
# Makes this machine run 32-bit Windows programs with Wine: a step of
# ./dev setup, run as root. Debian's 32-bit Wine is an i386 Linux program;
# where the kernel runs no 32-bit code (ia32 emulation switched off), qemu-i386
# runs it, registered with binfmt_misc for i386 ELF files. The registration is
# kernel state: it is gone after a reboot, and a fresh machine lacks it.
#   e2e/wine32.sh          register where needed, then check that Wine starts
#   e2e/wine32.sh --check  only check; says what to run when it does not start
#   e2e/wine32.sh --qemu   succeeds where 32-bit Wine runs under qemu-i386
set -euo pipefail
binfmt=/proc/sys/fs/binfmt_misc

wine_starts() { timeout -k 5 120 wine --version >/dev/null 2>&1; }
# Registered for i386 programs, qemu-i386 runs them even where the kernel
# could run them itself.
under_qemu() { [ "$(head -1 $binfmt/qemu-i386 2>/dev/null)" = enabled ]; }
# Which kind of machine this is, in one line: the Wine tests take several
# times as long under qemu.
say_kind() {
  if under_qemu; then
    echo "32-bit Wine runs under qemu-i386 here: the Wine tests take several times as long as where the kernel runs 32-bit code (README)"
  else
    echo "32-bit Wine runs natively here"
  fi
}

if [ "${1:-}" = --qemu ]; then
  under_qemu
  exit
fi
if [ "${1:-}" = --check ]; then
  command -v wine >/dev/null || { echo "wine is missing (./dev setup installs it)" >&2; exit 1; }
  wine_starts && exit 0
  echo "32-bit Wine does not start on this machine: run ./dev setup (it registers qemu-i386 where needed)" >&2
  exit 1
fi

wine_starts && { say_kind; exit 0; }
qemu=$(command -v qemu-i386-static || true)
[ -n "$qemu" ] || { echo "this kernel runs no 32-bit programs and qemu-i386-static is missing" >&2; exit 1; }
echo "this kernel runs no 32-bit programs: registering $qemu for i386 ELF files"
[ -e $binfmt/register ] || mount -t binfmt_misc binfmt_misc $binfmt
# Debian's qemu-user-static registers itself through systemd-binfmt, which a
# container or a machine without systemd never runs; register it by hand.
# F: the kernel opens the interpreter now, so it also works inside a chroot.
if [ ! -e $binfmt/qemu-i386 ]; then
  printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:'"$qemu"':F' \
    >$binfmt/register
elif head -1 $binfmt/qemu-i386 | grep -qx disabled; then
  echo 1 >$binfmt/qemu-i386
fi
wine_starts || { echo "32-bit Wine still does not start under $qemu" >&2; exit 1; }
say_kind
