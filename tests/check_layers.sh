#!/usr/bin/env bash
# Checks how the folders under src/ depend on each other, from the bottom
# up: platform, io, inputs, the stages (phonedb, duplicates, notify, none
# including another), run (the door), then --check and the record commands
# (check, sysop, neither including the other), then main on top.  Only
# platform includes a header of the operating system.  Inside a folder no
# two headers include each other, directly or round a loop.  Prints every
# include that breaks this, and fails then.
set -euo pipefail
src="${1:?usage: check_layers.sh SRC_DIR}"

rank() {
  case "$1" in
    platform) echo 0 ;;
    io) echo 1 ;;
    inputs) echo 2 ;;
    phonedb | duplicates | notify) echo 3 ;;
    run) echo 4 ;;
    check | sysop) echo 5 ;;
    main) echo 6 ;;
    *) echo -1 ;;
  esac
}

status=0
# Pairs of "unit it includes, unit that includes" (a unit: a header and its
# .cc) for tsort, which finds any loop among them.
edges=$(mktemp)
trap 'rm -f "$edges"' EXIT
while IFS= read -r file; do
  folder="${file#"$src"/}"
  folder="${folder%%/*}"
  mine=$(rank "$folder")
  unit="${file#"$src"/}"
  unit="${unit%.*}"
  while IFS= read -r included; do
    other="${included%%/*}"
    if [ "$other" = "$folder" ]; then
      [ "${included%.*}" = "$unit" ] || echo "${included%.*} $unit" >>"$edges"
      continue
    fi
    # The tests' own doubles sit in tests/doubles, for any test to use.
    [ "$other" = doubles ] && [[ "$file" == *_test.cc ]] && continue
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
if ! tsort "$edges" >/dev/null 2>"$edges.loops"; then
  sed -n 's/^tsort: /includes in a loop: /p' "$edges.loops"
  status=1
fi
rm -f "$edges.loops"
exit $status
