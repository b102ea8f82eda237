#!/bin/sh
# start/module_list.h names, beside each module of the module table, the file that defines it and
# the name its trace lines show: the file must define `Module& <Name> = module;` and construct the
# module under that name (in the file or its header), and every module the runtime's folders define
# must be listed.
# Usage: module_list_check.sh SOURCE-ROOT
set -eu
cd "$1"
list=start/module_list.h
folders=$(grep -v '^#' tests/floors.txt | awk '$2 < 8 { print $1 }' | while read -r folder; do
  if [ -d "$folder" ]; then echo "$folder"; fi
done)
wrong=$(grep '^extern Module& ' "$list" | sed -E 's/^extern Module& ([A-Za-z]+);  \/\/ ([^,]+), traced as (.+)$/\1 \2 \3/' |
  while read -r name file traced rest; do
    if [ -z "$traced" ] || [ -n "$rest" ]; then
      echo "$list: no \"// FILE, traced as NAME\" beside $name"
    elif ! grep -qE "^Module& $name = module;" "$file" 2>/dev/null; then
      echo "$list: $file does not define $name"
    elif ! grep -qF "Module(\"$traced\")" "$file" "${file%.cpp}.h" 2>/dev/null; then
      echo "$list: $name is not traced as $traced"
    fi
  done)
unlisted=$(grep -rhoE '^Module& [A-Za-z]+ = module;' --include='*.cpp' $folders | awk '{ print $2 }' |
  while read -r name; do
    grep -qE "^extern Module& $name;" "$list" || echo "$list: $name is not listed"
  done)
if [ -n "$wrong$unlisted" ]; then
  printf '%s\n' "$wrong" "$unlisted" | grep -v '^$'
  exit 1
fi
