#!/bin/sh
# Makes sound files with sox (AIFF at the key table's rates and outside it, 8 and 16 bits, WAVEs,
# and a copy of an AIFF with a padded 3-byte 'NAME' chunk before 'COMM'), beside each the headers
# as soxi reads them and the samples as sox converts them, then runs the test program over them.
set -eu
program=$1 source=$2  # the test program and its --test_source
run=$(cd "$(dirname "$0")/../../tools" && pwd)/wine-run
command -v sox >/dev/null || { echo "sox is not installed"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

tone() {  # file, rate, channels, bits
  sox -n -r "$2" -c "$3" -b "$4" "$1" synth 0.02 sine 440 sine 660
}
tone s16.aiff 44100 2 16
tone m8.aiff 11025 1 8
tone mac.aiff 22254.5454 1 16
tone exact22255.aiff 22255 1 16
tone r32000.aiff 32000 1 16
tone b24.aiff 44100 1 24
tone s8.wav 11025 2 8
tone mac.wav 22254.5454 1 16  # a byte rate of 44509, not rate × block align
# sox's own WAVE of the 16-bit AIFF, and the 8-bit AIFF's samples as unsigned bytes.
sox s16.aiff s16.wav
sox m8.aiff -t raw -e unsigned-integer -b 8 m8.u8

# The 16-bit AIFF with 'NAME' "abc" and its pad byte inserted before 'COMM'; the form grows by 12.
comm=$(grep -obUa COMM s16.aiff | head -n 1 | cut -d: -f1)
form=$(od -An -tu1 -j4 -N4 s16.aiff | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 + 12 }')
{
  head -c 4 s16.aiff
  printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $((form >> 24 & 255)) $((form >> 16 & 255)) $((form >> 8 & 255)) $((form & 255)))"
  tail -c +9 s16.aiff | head -c $((comm - 8))
  printf 'NAME\000\000\000\003abc\000'
  tail -c +$((comm + 1)) s16.aiff
} >named.aiff

for file in *.aiff *.wav; do
  if soxi "$file" >/dev/null 2>&1; then
    echo "$file $(soxi -c "$file") $(soxi -s "$file") $(soxi -b "$file") $(soxi -r "$file")"
  else
    echo "$file unread"
  fi
done >soxi.list
"$run" "$program" "$source"
