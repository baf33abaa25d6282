#!/usr/bin/env bash
# Runs a Windows program under Wine for the Windows build: the cross build's
# emulator, so CTest and GoogleTest's test discovery run tests through it.
#   wine-run.sh [--terminal] PREFIX PROGRAM [ARGUMENT]...
# PREFIX is the build's own Wine prefix, made on first use with its serial
# ports mapped to capture files (cmake/wine-prefix.sh).  Wine's own messages
# are silenced.  With --terminal the program gets a pseudo-terminal as its
# standard input, which makes Wine give it a console, while its standard
# output and error stay where they were.
set -euo pipefail
terminal=false
if [ "${1:-}" = --terminal ]; then
  terminal=true
  shift
fi
prefix="$1"
shift
"$(dirname "$0")/wine-prefix.sh" ensure "$prefix"
export WINEPREFIX="$prefix" WINEDEBUG=-all
wine=/usr/lib/wine/wine64
if ! $terminal; then
  exec "$wine" "$@"
fi
command="$(printf '%q ' "$wine" "$@")"
exec 3>&1 4>&2
exec script --quiet --return --command "$command 1>&3 2>&4 3>&- 4>&-" /dev/null </dev/null >/dev/null
