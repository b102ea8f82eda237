#!/bin/sh
# The folders are floors (tests/floors.txt), and a file includes only its own folder and the floors
# below it: kernel/ at the ground; storage/ and graphics/ on it; windows/; services/; text/, morva/
# and lexer/; start/ (the program's entry and boot, which start everything); packaging/; tools/.
# Folders of one floor do not include each other. A lower floor reaches up through hooks that the
# higher module installs. Every include form counts: "folder/...", <folder/...> and paths through
# ../, which are resolved first. Only tests/ and bench/ may include tests/ or bench/.
# tests/layer_link_check.sh checks the same floors on the compiled objects.
# Usage: layer_check.sh SOURCE-ROOT
set -eu
cd "$1"
floors=$(grep -v '^#' tests/floors.txt)
folders=$(printf '%s\n' "$floors" | awk '$2 < 8 { print $1 }' | while read -r folder; do
  if [ -d "$folder" ]; then echo "$folder"; fi
done)
found=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' --include='*.cpp' --include='*.h' $folders |
  awk -v floors="$floors" '
    BEGIN {
      n = split(floors, lines, "\n")
      for (i = 1; i <= n; i++) { split(lines[i], f, " "); floor[f[1]] = f[2] }
    }
    {
      split($0, at, ":"); file = at[1]
      target = $0; sub(/^[^<"]*[<"]/, "", target); sub(/[>"].*$/, "", target)
      # A path with ../ is relative to the including file: resolved against its folder.
      if (target ~ /(^|\/)\.\.\//) {
        path = file; sub(/[^\/]*$/, "", path); path = path target
        m = split(path, parts, "/"); depth = 0
        for (i = 1; i <= m; i++) {
          if (parts[i] == "..") { if (depth > 0) depth-- }
          else if (parts[i] != "." && parts[i] != "") kept[++depth] = parts[i]
        }
        target = ""
        for (i = 1; i <= depth; i++) target = target (i > 1 ? "/" : "") kept[i]
      }
      if (target !~ /\//) next
      to = target; sub(/\/.*$/, "", to)
      from = file; sub(/\/.*$/, "", from)
      if (!(to in floor) || to == from) next
      if (floor[to] >= floor[from]) print $0
    }')
if [ -n "$found" ]; then
  echo "Includes of the same floor or a higher one:"
  printf '%s\n' "$found"
  exit 1
fi
