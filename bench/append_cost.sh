#!/usr/bin/env bash
# What a lockout costs when the joker list, the callers log and the sysop
# logon screen are large: each entry's appender reads its file from the
# start for a Ctrl-Z that would hide the entry.  Prints the median of 21
# lockouts for files of 0, 10 and 100 MB each.  Nothing here is a test.
#   bench/append_cost.sh [build/dupward]
set -euo pipefail
door="$(realpath "${1:-build/dupward}")"
board="$(mktemp -d)"
trap 'rm -rf "$board"' EXIT
cd "$board"
printf 'TRIBBS.SYS\r\nJOKER.DAT\r\nCALLERS.LOG\r\nSYSOP.BBS\r\nY\r\n' >DUPWARD.CFG
for i in $(seq 1 20); do
  case $i in
    2) line="JOHN SMITH" ;; 8) line="555-1234" ;; 9) line="Springfield, IL" ;; 12) line=1 ;;
    *) line="FIELD $i" ;;
  esac
  printf '%s\r\n' "$line"
done >TRIBBS.SYS
printf '555-1234 FIRST CALLER Calling From Home\r\n' >DUPWARD.DAT
for megabytes in 0 10 100; do
  for file in JOKER.DAT CALLERS.LOG SYSOP.BBS; do
    head -c $((megabytes * 1000000)) /dev/zero | tr '\0' 'x' >"$file"
  done
  times=()
  for _ in $(seq 1 21); do
    start=$(date +%s%N)
    COMSPEC=/bin/true COM1=/dev/null "$door" >/dev/null
    times+=($((($(date +%s%N) - start) / 1000)))
  done
  median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 11p)
  printf '%4d MB each: %d.%d ms\n' "$megabytes" $((median / 1000)) $((median % 1000 / 100))
done
