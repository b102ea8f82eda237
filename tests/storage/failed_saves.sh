#!/bin/sh
# Runs the test of failed saves with the places it needs, made here as root: a full disk that is a
# real one (a tmpfs of 2 MB, reached through the prefix's drive Z:), and a folder that takes no new
# file (the immutable flag). A place the host refuses is left out, and the program then skips its
# cases, saying so.
# Usage: failed_saves.sh /path/to/storage_tests.exe --test_source=failed_saves_test
set -u
program=$1 source=$2  # the test program and its --test_source
run=$(cd "$(dirname "$0")/../../tools" && pwd)/wine-run
work=$(mktemp -d)
cleanup() {
  chattr -i "$work/no-new-files" 2>/dev/null
  umount "$work/full" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# The Windows path of a host folder, through the prefix's drive Z: (the host's root), ending in '\'.
windows_path() { printf 'Z:%s\\' "$(printf %s "$1" | tr / '\\')"; }
mkdir "$work/full" "$work/no-new-files"
if mount -t tmpfs -o size=2m tmpfs "$work/full" 2>/dev/null; then
  KAVREL_FULL_VOLUME=$(windows_path "$work/full")
  export KAVREL_FULL_VOLUME
fi
# The files the test writes into: made now, as the folder will take no new one.
: >"$work/no-new-files/saved.db"
: >"$work/no-new-files/saved.rsrc"
if chattr +i "$work/no-new-files" 2>/dev/null; then
  KAVREL_NO_NEW_FILES=$(windows_path "$work/no-new-files")
  export KAVREL_NO_NEW_FILES
fi
"$run" "$program" "$source"
