#!/usr/bin/env bash
# The installer test's small file system: "mount DIR" makes DIR a 512 KB
# tmpfs of 64 files and folders (as root; otherwise it says so and the
# test's full-disk rows are skipped), "unmount DIR" takes it away again.
set -u
dir="$2"
case "$1" in
  mount)
    mkdir -p "$dir"
    mountpoint -q "$dir" && umount "$dir"
    if [ "$(id -u)" -ne 0 ] || ! mount -t tmpfs -o size=512k,nr_inodes=64 tmpfs "$dir" 2>/dev/null; then
      echo "no small file system at $dir (needs root): the full-disk row is skipped"
    fi
    ;;
  unmount)
    if mountpoint -q "$dir"; then umount "$dir"; fi
    rmdir "$dir" 2>/dev/null || true
    ;;
esac
exit 0
