#!/usr/bin/env bash
# Wine prefixes for the Windows build's tests.  The serial ports DupWard can
# name, COM1 to COM4, are mapped before the first Wine program runs in such a
# prefix: to capture files in PREFIX/ports, or to what a test gives (a
# pseudo-terminal), so no test ever writes to a real serial line.  Wine gives
# a serial device it finds on the machine the next free number (COM5 and up),
# which no test names.
#
#   wine-prefix.sh ensure PREFIX [ARCH]
#       Makes PREFIX unless it is already complete, for Wine's architecture
#       ARCH: win64 (the default) or win32 (32-bit Wine only, which a 32-bit
#       build's tests use).  Safe to call from many processes at once: the
#       first makes it, the others wait for it.
#   wine-prefix.sh clone PREFIX COPY [COMn=PATH]...
#       Makes COPY, a private prefix that shares PREFIX's Windows files and
#       architecture, with its own ports and the given ports mapped to PATH
#       (a pseudo-terminal, say).  No Wine program may run in COPY yet: Wine
#       reads the mapping when its server starts.
#   wine-prefix.sh remove PREFIX
#       Stops PREFIX's Wine server and removes PREFIX.
#   wine-prefix.sh loader ARCH
#       Prints the program that starts Wine programs of architecture ARCH.
#
# The mapping is the registry key HKLM\Software\Wine\Ports, written into
# system.reg while no Wine server runs for the prefix; a link in dosdevices
# alone would be rewritten when the server starts.  PREFIX/drive_t is the
# prefix's drive T:, a folder the tests may use as a drive of its own.
set -euo pipefail

wineserver=/usr/lib/wine/wineserver

# The program that starts Wine programs of architecture $1.
wine_loader() {
  case "$1" in
    win64) echo /usr/lib/wine/wine64 ;;
    win32) echo /usr/lib/wine/wine ;;
    *) echo "wine-prefix.sh: unknown architecture '$1' (win64 or win32)" >&2; return 1 ;;
  esac
}

# The Ports key for PREFIX, with the given COMn=PATH mappings.
ports_key() {
  local prefix="$1" n path
  shift
  declare -A mapped=()
  for pair in "$@"; do mapped[${pair%%=*}]="${pair#*=}"; done
  printf '%s\n' '[Software\\Wine\\Ports] 1700000000'
  for n in 1 2 3 4; do
    path="${mapped[COM$n]:-$prefix/ports/COM$n}"
    printf '"COM%d"="%s"\n' "$n" "${path//\\/\\\\}"
  done
  echo
}

make_ports() {
  mkdir -p "$1/ports" "$1/drive_t"
  for port in COM1 COM2 COM3 COM4; do : >"$1/ports/$port"; done
}

# Fails unless COM1 to COM4 of PREFIX lead to its capture files.
check_ports() {
  local prefix="$1" n target
  for n in 1 2 3 4; do
    target="$(readlink "$prefix/dosdevices/com$n" || true)"
    if [ "$target" != "$prefix/ports/COM$n" ]; then
      echo "wine-prefix.sh: COM$n of $prefix leads to '$target'" >&2
      return 1
    fi
  done
}

make_prefix() {
  local prefix="$1" arch="$2" wine
  wine="$(wine_loader "$arch")"
  rm -rf "$prefix"
  mkdir -p "$prefix"
  make_ports "$prefix"
  {
    echo 'WINE REGISTRY Version 2'
    printf '%s\n' ';; All keys relative to \\Machine'
    echo
    echo "#arch=$arch"
    echo
    ports_key "$prefix"
  } >"$prefix/system.reg"
  # No Mono or Gecko: nothing here needs them, and they would be fetched.
  WINEPREFIX="$prefix" WINEARCH="$arch" WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' \
    "$wine" wineboot --init >/dev/null 2>&1
  WINEPREFIX="$prefix" "$wineserver" -w
  ln -sfn ../drive_t "$prefix/dosdevices/t:"
  check_ports "$prefix"
  touch "$prefix/.dupward-complete"
}

ensure() {
  local prefix="$1" arch="${2:-win64}"
  wine_loader "$arch" >/dev/null
  [ -e "$prefix/.dupward-complete" ] && return 0
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    [ -e "$prefix/.dupward-complete" ] || make_prefix "$prefix" "$arch"
  ) 9>"$prefix.lock"
}

clone() {
  local prefix="$1" copy="$2"
  shift 2
  ensure "$prefix"
  rm -rf "$copy"
  mkdir -p "$copy"
  # Hard links for the Windows files, which Wine only reads; real copies of
  # the registry, which its server rewrites.  A hive is never linked, not
  # even for a moment: PREFIX's server, which other tests may be running,
  # saves a hive with more than one link in place (truncated, then written),
  # and a copy taken meanwhile would lack keys (the serial ports' own, say).
  # With one link it saves a whole new file over the old, so a copy gets
  # one version or the other whole.
  local entry
  for entry in "$prefix"/* "$prefix"/.[!.]*; do
    [ -e "$entry" ] || continue
    case "${entry##*/}" in
      ports | drive_t | wineserver | .dupward-complete | *.tmp) ;;
      *.reg) cp "$entry" "$copy/" ;;
      *) cp -al "$entry" "$copy/" ;;
    esac
  done
  make_ports "$copy"
  local key
  key="$(ports_key "$copy" "$@")"
  PORTS_KEY="$key" awk '
    /^\[/ { skipping = 0 }
    /^\[Software\\\\Wine\\\\Ports\]/ { print ENVIRON["PORTS_KEY"] "\n"; skipping = 1; next }
    !skipping { print }
  ' "$prefix/system.reg" >"$copy/system.reg"
  grep -q '^"COM1"=' "$copy/system.reg" || { echo "wine-prefix.sh: no Ports key in $prefix" >&2; exit 1; }
  for link in "$copy"/dosdevices/com*; do rm -f "$link"; done
  touch "$copy/.dupward-complete"
}

remove() {
  local prefix="$1"
  [ -d "$prefix" ] || return 0
  WINEPREFIX="$prefix" "$wineserver" -k 2>/dev/null || true
  WINEPREFIX="$prefix" "$wineserver" -w 2>/dev/null || true
  rm -rf "$prefix" "$prefix.lock"
}

command="${1:-}"
case "$command" in
  ensure) ensure "$2" "${3:-win64}" ;;
  clone) shift; clone "$@" ;;
  remove) remove "$2" ;;
  loader) wine_loader "$2" ;;
  *)
    echo "usage: wine-prefix.sh ensure PREFIX [win64|win32] | clone PREFIX COPY [COMn=PATH]... | remove PREFIX | loader ARCH" >&2
    exit 2
    ;;
esac
