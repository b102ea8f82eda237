#!/bin/sh
# Every deliverable of both builds, as tools/deliverables.sh packages them, read by the usual tool
# for Windows programs: objdump of the build's own binutils must take each as a PE image and list
# its headers, with no section name that points into a string table the packaging dropped.
# Usage: deliverables_objdump.sh /path/to/build/deliverables
set -eu
deliverables=$1
if [ ! -d "$deliverables" ]; then
  echo "the deliverables are not packaged: tools/deliverables.sh packages them"
  exit 77
fi
status=0
for arch in i686 x86_64; do
  case $arch in
    i686) format=pei-i386 ;;
    x86_64) format=pei-x86-64 ;;
  esac
  for program in morva.exe tembrin.exe disc/morva.exe disc/tembrin.exe; do
    file=$deliverables/$arch/$program
    if [ ! -f "$file" ]; then
      echo "$file: missing (tools/deliverables.sh packages it)"
      status=1
      continue
    fi
    if ! headers=$("$arch-w64-mingw32-objdump" -p -h "$file" 2>&1); then
      echo "$arch/$program: objdump refuses it:"
      echo "$headers"
      status=1
      continue
    fi
    echo "$headers" | grep -q "file format $format" || { echo "$arch/$program: not read as $format"; status=1; }
    # A section list whose first and last sections are there, and no name left as "/N".
    echo "$headers" | grep -Eq '^ +0 \.text ' || { echo "$arch/$program: no section list"; status=1; }
    if echo "$headers" | grep -Eq '^ +[0-9]+ /[0-9]'; then
      echo "$arch/$program: a section keeps a long name"
      status=1
    fi
  done
done
exit $status
