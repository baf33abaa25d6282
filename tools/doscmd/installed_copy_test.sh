#!/usr/bin/env bash
# Installs the build into a scratch prefix and runs the installed dupward on a
# copy of the sample BBS, with the installed doscmd as its interpreter.
# Usage: installed_copy_test.sh CMAKE BUILD_DIR SAMPLE_BBS_DIR
set -euo pipefail
export LC_ALL=C
cmake_command="$1" build="$2" sample="$3"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/dupward-install.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

"$cmake_command" --install "$build" --prefix "$scratch/prefix" >/dev/null
for file in bin/dupward bin/doscmd share/man/man1/dupward.1.gz share/man/man1/doscmd.1.gz; do
  [ -e "$scratch/prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
[ -x "$scratch/prefix/bin/dupward" ] && [ -x "$scratch/prefix/bin/doscmd" ] || {
  echo "installed programs are not executable"; exit 1; }

mkdir "$scratch/bbs"
cp -R "$sample/." "$scratch/bbs/"
: > "$scratch/bbs/COM1.OUT"
status=0
(cd "$scratch/bbs" &&
  env -i COMSPEC="$scratch/prefix/bin/doscmd" COM1="$scratch/bbs/COM1.OUT" \
    setsid -w "$scratch/prefix/bin/dupward" </dev/null >"$scratch/console.txt") || status=$?
if [ "$status" -ne 0 ]; then
  echo "installed dupward exited with status $status"; exit 1
fi
# The last six console lines are the closing credits.
expected_tail=$'DupWard V2.0 By Quillavon Of Qor\r\nThe Inkwell BBS - [212] 555-0147\r\nThanks For Using DupWard...\r\n\r\nDupWard Is Freeware From Quillavon Of Qor - Share It With Every Sysop!\r\n\r\n'
actual_tail="$(tail -c "${#expected_tail}" "$scratch/console.txt"; echo x)"
if [ "${actual_tail%x}" != "$expected_tail" ]; then
  echo "the installed run did not end with the credits:"; cat -A "$scratch/console.txt"; exit 1
fi
if [ ! -s "$scratch/bbs/COM1.OUT" ]; then
  echo "the installed doscmd wrote nothing to COM1"; cat -A "$scratch/console.txt"; exit 1
fi
echo "installed copy ran: credits shown, status 0, $(wc -c <"$scratch/bbs/COM1.OUT") bytes to COM1"
