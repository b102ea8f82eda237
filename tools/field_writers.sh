#!/bin/bash
# Lists who writes the fields of the named classes: for each field, the files and the number of
# write sites, found with a clang AST query over the x86_64 build's compile database. A write is an
# assignment or compound assignment to the field (or to a member or element of it), ++ or --, its
# address taken, or the field bound to a non-const reference (a parameter, a constructor argument
# or a local reference).
# Usage: field_writers.sh CLASS... (the build/x86_64 build configured first; run from anywhere)
# Output: "field<TAB>file<TAB>sites" lines, then a summary per class.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -gt 0 ] || { echo "usage: $0 CLASS..." >&2; exit 2; }
db="$root/build/x86_64/compile_commands.json"
[ -f "$db" ] || { echo "no $db: configure build/x86_64 first (tools/build.sh does)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The MinGW g++ commands turned into clang ones for the same target and headers.
gccinc=$(ls -d /usr/lib/gcc/x86_64-w64-mingw32/*-posix | head -1)/include/c++
python3 - "$db" "$work/compile_commands.json" "$gccinc" <<'EOF'
import json, sys, shlex
src, dst, inc = sys.argv[1:4]
out = []
for e in json.load(open(src)):
    args = shlex.split(e['command'])[1:]
    keep = [a for a in args if a.startswith(('-D', '-I', '-std'))]
    keep += ['-isystem', inc, '-isystem', inc + '/x86_64-w64-mingw32', '-isystem', inc + '/backward']
    out.append({'directory': e['directory'], 'file': e['file'],
                'arguments': ['clang++', '--target=x86_64-w64-mingw32', '-fsyntax-only', '-w'] + keep + [e['file']]})
json.dump(out, open(dst, 'w'))
EOF

names=$(printf '"%s",' "$@"); names=${names%,}
field="memberExpr(member(fieldDecl(hasParent(cxxRecordDecl(hasAnyName($names)))).bind(\"f\")))"
# The field itself, or a member or element of it (rect.left, array[i]), parentheses and casts aside.
written="ignoringParenImpCasts(anyOf($field, memberExpr(hasObjectExpression(ignoringParenImpCasts($field))), arraySubscriptExpr(hasBase(ignoringParenImpCasts($field)))))"
nonConstRef="parmVarDecl(hasType(referenceType(pointee(unless(isConstQualified())))))"
cat > "$work/query" <<EOF
set output diag
set bind-root false
match binaryOperator(isAssignmentOperator(), hasLHS($written)).bind("w")
match cxxOperatorCallExpr(isAssignmentOperator(), hasArgument(0, $written)).bind("w")
match unaryOperator(hasAnyOperatorName("++", "--", "&"), hasUnaryOperand($written)).bind("w")
match callExpr(forEachArgumentWithParam($written, $nonConstRef)).bind("w")
match cxxConstructExpr(forEachArgumentWithParam($written, $nonConstRef)).bind("w")
match varDecl(hasType(referenceType(pointee(unless(isConstQualified())))), hasInitializer($written)).bind("w")
EOF

# Only the sources that include, directly or not, a header declaring one of the classes.
python3 - "$work/compile_commands.json" "$root" "$@" <<'EOF' |
import json, os, re, sys
db, root, classes = sys.argv[1], sys.argv[2], sys.argv[3:]
include = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
declare = re.compile(r'^\s*(class|struct)\s+(%s)\b[^;]*$' % '|'.join(map(re.escape, classes)), re.M)
files = {}
for top, dirs, names in os.walk(root):
    dirs[:] = [d for d in dirs if d not in ('build', '.git', 'third_party')]
    for n in names:
        if n.endswith(('.h', '.cpp')):
            path = os.path.join(top, n)
            files[os.path.relpath(path, root)] = open(path, errors='replace').read()
reach = {f for f, text in files.items() if f.endswith('.h') and declare.search(text)}
grown = True
while grown:
    grown = False
    for f, text in files.items():
        if f not in reach and any(i in reach for i in include.findall(text)):
            reach.add(f)
            grown = True
for e in json.load(open(db)):
    if os.path.relpath(e['file'], root) in reach:
        print(e['file'])
EOF
  xargs -P "${JOBS:-4}" -n 8 sh -c 'clang-query -p "$0" -f "$0/query" "$@" > "$0/raw.$$" 2>&1; exit 0' "$work"
# Each batch printed into a file of its own, so that the matches of parallel runs do not mix.
cat "$work"/raw.* > "$work/raw"

# Each match prints the write ("w") and the field's declaration ("f"); the field's name is read
# from its declaration line.
python3 - "$work/raw" "$root" "$@" <<'EOF'
import re, sys, collections, os
raw, root, classes = sys.argv[1], sys.argv[2], sys.argv[3:]
note = re.compile(r'^(/[^:]+):(\d+):(\d+): note: "(\w)" binds here')
sites, match = set(), {}
decl_cache = {}
# The location is the start of the declaration (its type); the name stands before its
# initializer or the semicolon.
def field_name(path, line, col):
    key = (path, line, col)
    if key not in decl_cache:
        with open(path) as f:
            text = f.readlines()[line - 1]
        m = re.search(r'(\w+)\s*(?:=|;|\{|\[|:)', text[col - 1:])
        decl_cache[key] = m.group(1) if m else '?'
    return decl_cache[key]
def flush():
    if 'w' in match and 'f' in match:
        fp, fl, fc = match['f']
        wp, wl, wc = match['w']
        sites.add((field_name(fp, fl, fc), os.path.relpath(wp, root), wl, wc))
    match.clear()
for ln in open(raw, errors='replace'):
    if ln.startswith('Match #'):
        flush()
        continue
    m = note.match(ln)
    if m:
        match[m.group(4)] = (m.group(1), int(m.group(2)), int(m.group(3)))
flush()
per = collections.Counter((s[0], s[1]) for s in sites)
for (f, wf), n in sorted(per.items()):
    print(f"{f}\t{wf}\t{n}")
fields = {f for f, _ in per}
files = {wf for _, wf in per}
print(f"# {' '.join(classes)}: {len(fields)} fields written, from {len(files)} files, {len(sites)} write sites")
for folder in sorted({wf.split('/')[0] for wf in files}):
    ff = {wf for wf in files if wf.split('/')[0] == folder}
    n = sum(1 for s in sites if s[1].split('/')[0] == folder)
    print(f"#   {folder}/: {len(ff)} files, {n} sites")
EOF
