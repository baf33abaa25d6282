#!/usr/bin/env bash
# Checks how the folders under src/ depend on each other: run on top, then
# the sysop's commands, then the stages (phonedb, duplicates, notify, none
# including another), then inputs, then io, then platform; and only platform
# includes a header of the operating system.  Prints every include that
# breaks this, and fails then.
set -euo pipefail
src="${1:?usage: check_layers.sh SRC_DIR}"

rank() {
  case "$1" in
    platform) echo 0 ;;
    io) echo 1 ;;
    inputs) echo 2 ;;
    phonedb | duplicates | notify) echo 3 ;;
    sysop) echo 4 ;;
    run) echo 5 ;;
    *) echo -1 ;;
  esac
}

status=0
while IFS= read -r file; do
  folder="${file#"$src"/}"
  folder="${folder%%/*}"
  mine=$(rank "$folder")
  while IFS= read -r included; do
    other="${included%%/*}"
    [ "$other" = "$folder" ] && continue
    theirs=$(rank "$other")
    if [ "$theirs" -lt 0 ] || [ "$theirs" -ge "$mine" ]; then
      echo "${file#"$src"/}: includes \"$included\", which $folder may not depend on"
      status=1
    fi
  done < <(sed -n 's/^#include "\([^"]*\/[^"]*\)".*/\1/p' "$file")
  if [ "$folder" != platform ] &&
    grep -nE '^#include <(unistd|fcntl|dirent|poll|signal|spawn|termios|windows|io|direct)\.h>|^#include <sys/' "$file"; then
    echo "${file#"$src"/}: includes an operating-system header outside src/platform"
    status=1
  fi
done < <(find "$src" -name '*.h' -o -name '*.cc' | sort)
exit $status
