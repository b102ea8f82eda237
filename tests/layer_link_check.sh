#!/bin/sh
# The floors of tests/floors.txt on the compiled objects: a symbol that an object uses but does not
# define must be defined in its own folder or on a lower floor. An upward call or read, which a
# forward declaration lets past the include check, fails here. The standard library's template
# code, which any object may hold a copy of, does not count.
# The build runs it on the objects of the runtime library.
# Usage: layer_link_check.sh FLOORS-FILE NM OBJECT-FOLDER OBJECT... (the library's objects, so that
# objects left in the folder by sources since moved or removed do not count)
set -eu
floors=$(grep -v '^#' "$1")
nm=$2
folder=$3
shift 3
cd "$folder"
# CMake names the objects FOLDER/./floor/file.obj: both prefixes go, so that each starts with its floor.
found=$(for object in "$@"; do object=${object#"$folder"/}; printf '%s\n' "${object#./}"; done | sort | xargs "$nm" -g -A | awk -v floors="$floors" '
  BEGIN {
    n = split(floors, lines, "\n")
    for (i = 1; i <= n; i++) { split(lines[i], f, " "); floor[f[1]] = f[2] }
  }
  {
    # Each line: OBJECT:[ADDRESS] TYPE SYMBOL.
    object = $1; sub(/:.*$/, "", object)
    folder = object; sub(/\/.*$/, "", folder)
    if ($(NF - 1) == "U") used[++count] = object " " folder " " $NF
    else definers[$NF] = definers[$NF] " " folder
  }
  END {
    for (i = 1; i <= count; i++) {
      split(used[i], u, " "); object = u[1]; folder = u[2]; symbol = u[3]
      if (!(symbol in definers) || !(folder in floor)) continue
      # The standard library'"'"'s templates are instantiated wherever the compiler chose.
      if (symbol ~ /^_?_Z(T[VIS])?N?[KV]*St/) continue
      m = split(definers[symbol], by, " "); allowed = 0
      for (j = 1; j <= m; j++)
        if (by[j] == folder || (by[j] in floor && floor[by[j]] < floor[folder])) allowed = 1
      if (!allowed) print object ": " symbol " (defined in" definers[symbol] ")"
    }
  }')
if [ -n "$found" ]; then
  echo "Symbols used from the same floor or a higher one:"
  printf '%s\n' "$found"
  exit 1
fi
