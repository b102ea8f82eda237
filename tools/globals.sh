#!/bin/bash
# Lists the mutable globals of the product code: variables declared `extern` in headers and
# variables defined at namespace scope in sources (static, anonymous namespace or exported), less
# const/constexpr ones, references, module objects, and the symbols, classes, printers and tables
# that a module fills once at init and only reads after.
# Usage: tools/globals.sh [-l]   (-l also lists each variable; needs universal-ctags)
set -euo pipefail
cd "$(dirname "$0")/.."
folders=(kernel storage graphics windows text services morva lexer start)
cached='(Symbols?|Keywords?|Class(es)?|Slots?|Selectors?|Options?|Printer|Token|Atom)$'
initTables='^(symbols|keywords|parts|formats|systemColors|typeNames|modeEntries|boxedKinds|decodingTable)$'

# name kind line file text... -> "folder name file:line" for the mutable, non-cached ones
mutable() {
  awk -v cached="$cached" -v initTables="$initTables" '
    { text = $0; sub(/^[^ ]+ +[^ ]+ +[0-9]+ +[^ ]+ /, "", text) }
    text ~ /(^|[^A-Za-z_])(const|constexpr)([^A-Za-z_]|$)/ { next }
    text ~ /^[^=]*& *[A-Za-z_]+ *(=|;)/ || $1 == "module" || $1 ~ cached || $1 ~ initTables { next }
    { split($4, p, "/"); print p[1], $1, $4 ":" $3 }'
}

headers=$(git ls-files "${folders[@]/%//*.h}")
sources=$(git ls-files "${folders[@]/%//*.cpp}")
ctags -x --c++-kinds=x --language-force=C++ $headers | mutable | sort -k3 > /tmp/globals.extern.$$
ctags -x --c++-kinds=v --language-force=C++ $sources \
  | grep -v -E '^[^ ]+ +[^ ]+ +[0-9]+ +[^ ]+ +extern ' | mutable | sort -k3 > /tmp/globals.defined.$$
# a definition whose name a header declares extern is counted with the externs
awk 'NR == FNR { declared[$2] = 1; next } !($2 in declared)' /tmp/globals.extern.$$ /tmp/globals.defined.$$ \
  > /tmp/globals.filescope.$$

printf '%-10s %7s %11s\n' folder extern file-scope
for f in "${folders[@]}"; do
  printf '%-10s %7d %11d\n' "$f" "$(grep -c "^$f " /tmp/globals.extern.$$ || true)" \
    "$(grep -c "^$f " /tmp/globals.filescope.$$ || true)"
done
printf '%-10s %7d %11d\n' total "$(wc -l < /tmp/globals.extern.$$)" "$(wc -l < /tmp/globals.filescope.$$)"
if [ "${1:-}" = -l ]; then
  echo; echo '# extern in headers'; awk '{print $3, $2}' /tmp/globals.extern.$$
  echo; echo '# file scope'; awk '{print $3, $2}' /tmp/globals.filescope.$$
fi
rm -f /tmp/globals.*.$$
