#!/usr/bin/env bash
# Installs the Windows build into a scratch folder, as a sysop would copy it
# to the BBS machine, and runs the installed DUPWARD.EXE under Wine on a copy
# of the sample BBS, with Wine's own cmd.exe writing to COM1.  (Which DLLs it
# needs is the import check's: packaging/check-windows-imports.)
# Usage: installed_copy_test.sh CMAKE WINDOWS_BUILD SAMPLE_BBS_DIR WINE_PREFIX_SCRIPT WINE
set -euo pipefail
export LC_ALL=C
cmake_command="$1" build="$2" sample="$3" prefix_script="$4" wine="$5"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/dupward-install.XXXXXX")"
prefix="$scratch/wine-prefix"
trap '"$prefix_script" remove "$prefix"; rm -rf "$scratch"' EXIT

"$cmake_command" --install "$build" --prefix "$scratch/DupWard" >/dev/null
installed="$(cd "$scratch/DupWard" && find . -type f | sort | tr '\n' ' ')"
if [ "$installed" != "./DOOR.BAT ./DUPWARD.CFG ./DUPWARD.EXE ./LICENSE.TXT ./README.TXT " ]; then
  echo "installed files: $installed"; exit 1
fi

: >"$scratch/COM1.OUT"
"$prefix_script" clone "$build/wine-prefix" "$prefix" "COM1=$scratch/COM1.OUT"
mkdir "$scratch/bbs"
cp -R "$sample/." "$scratch/bbs/"
status=0
(cd "$scratch/bbs" &&
  env -i PATH=/usr/bin:/bin HOME="${HOME:-/}" WINEPREFIX="$prefix" WINEDEBUG=-all \
    setsid -w "$wine" "$scratch/DupWard/DUPWARD.EXE" \
    </dev/null >"$scratch/console.txt" 2>"$scratch/errors.txt") || status=$?
if [ "$status" -ne 0 ]; then
  echo "installed DUPWARD.EXE exited with status $status"; cat "$scratch/errors.txt"; exit 1
fi
expected_tail=$'DupWard V2.0 By Quillavon Of Qor\r\nThe Inkwell BBS - [212] 555-0147\r\nThanks For Using DupWard...\r\n\r\nDupWard Is Freeware From Quillavon Of Qor - Share It With Every Sysop!\r\n\r\n'
actual_tail="$(tail -c "${#expected_tail}" "$scratch/console.txt"; echo x)"
if [ "${actual_tail%x}" != "$expected_tail" ]; then
  echo "the installed run did not end with the credits:"; cat -A "$scratch/console.txt"; exit 1
fi
expected_com1=$'DupWard V2.0 By Quillavon \r\nAdding Your Phone Number To Our Database.. \r\n- \r\n'
if [ "$(cat "$scratch/COM1.OUT"; echo x)" != "${expected_com1}x" ]; then
  echo "COM1 did not get the new-number message:"; cat -A "$scratch/COM1.OUT"; exit 1
fi
echo "installed copy ran: credits shown, status 0, $(wc -c <"$scratch/COM1.OUT") bytes to COM1 through cmd.exe"
