#!/bin/bash
# Runs the image reader's test of the built programs: for the program of each build given, the
# offset where its last section in table order ends, by objdump: that section's file offset plus its
# size rounded up to the file alignment.
set -euo pipefail
test_program=$1 test_source=$2  # the test program and its --test_source
shift 2
objdump=x86_64-w64-mingw32-objdump
images=
for program in "$@"; do
  if [ ! -f "$program" ]; then
    echo "$program is missing: tools/build.sh builds both programs"
    exit 1
  fi
  align=$($objdump -p "$program" | awk '$1 == "FileAlignment" {print $2}')
  read -r size offset < <($objdump -h "$program" | awk '$1 ~ /^[0-9]+$/ {size = $3; offset = $6} END {print size, offset}')
  end=$(( 16#$offset + (16#$size + 16#$align - 1) / 16#$align * 16#$align ))
  images+="Z:$(printf '%s' "$(realpath "$program")" | tr / '\\')|$end;"
done
export KAVREL_BUILT_IMAGES=$images
exec "$(dirname "$0")/../../tools/wine-run" "$test_program" "$test_source" --gtest_filter='*BuiltPrograms*'
