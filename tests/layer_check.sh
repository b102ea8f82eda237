#!/bin/sh
# The folders are floors, and a file includes only its own floor and those below: kernel/ at the
# ground; storage/ and graphics/ on it, neither including the other (the boot and entry files of
# storage/ start everything and are the exception); windows/ above both; text/, services/, morva/
# and lexer/ on top. A lower floor reaches up through hooks that the higher module installs.
# Usage: layer_check.sh SOURCE-ROOT
set -eu
cd "$1"
top="text|services|morva|lexer"
# Each rule: the files it covers, then the folders they must not include.
rules="kernel/|storage|graphics|windows|$top
graphics/|storage|windows|$top
storage/|graphics|windows|$top
windows/|$top"
found=$(printf '%s\n' "$rules" | while IFS='|' read -r folder forbidden; do
  [ -d "$folder" ] || continue
  grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]+\"($forbidden)/" --include='*.cpp' --include='*.h' "$folder" |
    grep -vE '^storage/(booting|entry|winmain)\.(cpp|h):' || true
done)
if [ -n "$found" ]; then
  echo "Includes of a higher floor (or of storage/graphics by the other):"
  printf '%s\n' "$found"
  exit 1
fi
