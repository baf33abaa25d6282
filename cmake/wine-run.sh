#!/usr/bin/env bash
# Runs a Windows program under Wine for the Windows build: the cross build's
# emulator, so CTest and GoogleTest's test discovery run tests through it.
#   wine-run.sh [--terminal] [--arch win64|win32] PREFIX PROGRAM [ARGUMENT]...
# PREFIX is the build's own Wine prefix, made on first use for Wine's
# architecture ARCH (win64 unless given) with its serial ports mapped to
# capture files (cmake/wine-prefix.sh).  Wine's own messages are silenced.
# With --terminal the program gets a pseudo-terminal as its standard input,
# which makes Wine give it a console, while its standard output and error
# stay where they were.
set -euo pipefail
terminal=false
arch=win64
while :; do
  case "${1:-}" in
    --terminal) terminal=true; shift ;;
    --arch) arch="$2"; shift 2 ;;
    *) break ;;
  esac
done
prefix="$1"
shift
"$(dirname "$0")/wine-prefix.sh" ensure "$prefix" "$arch"
export WINEPREFIX="$prefix" WINEDEBUG=-all
wine="$("$(dirname "$0")/wine-prefix.sh" loader "$arch")"
if ! $terminal; then
  exec "$wine" "$@"
fi
command="$(printf '%q ' "$wine" "$@")"
exec 3>&1 4>&2
exec script --quiet --return --command "$command 1>&3 2>&4 3>&- 4>&-" /dev/null </dev/null >/dev/null
