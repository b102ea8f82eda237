#!/bin/sh
# Makes the references of the image-codec tests from files nobody here wrote: ImageMagick's reading
# of the PngSuite images and of libpng's broken files (16-bit RGBA samples as stored: gamma and
# background are left to the test), djpeg's BMPs of libjpeg-turbo's test images and of a grey, a progressive and a
# truncated JPEG (djpeg comes with the same library version, run without its SIMD code as the
# library built here is), and 8- and 24-bit BMPs for the PICT writer. The test program writes its
# PICTs first; ImageMagick reads them back; then the program runs its tests over the lists.
set -eu
program=$1 source=$2  # the test program and its --test_source
run=$(cd "$(dirname "$0")/../../tools" && pwd)/wine-run
sources=${KAVREL_DEPS:-/var/cache/kavrel-deps}/src
suite=$sources/libpng1.6/tree/contrib/pngsuite
broken=$sources/libpng1.6/tree/contrib/testpngs/crashers
jpegs=$sources/libjpeg-turbo/tree/testimages
for folder in "$suite" "$broken" "$jpegs"; do
  [ -d "$folder" ] || { echo "missing $folder"; exit 1; }
done
convert=/usr/bin/convert   # ImageMagick itself, not a wrapper earlier on the path
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
: >png.list
: >broken.list
: >jpeg.list
: >pict.list

# ImageMagick reads the files on every core, each in a process of its own; on a busy machine even
# starting a process takes a while, so names are made without one.
for png in "$suite"/*.png "$suite"/interlaced/*.png; do
  name=${png##*/}
  name=${name%.png}
  case $png in */interlaced/*) name=interlaced_$name ;; esac
  cp "$png" "$name.png"
  echo "$name.png $name.rgba" >>png.list
done
cut -d' ' -f1 png.list | sed 's/\.png$//' |
  xargs -P "$(nproc)" -I{} "$convert" {}.png -set colorspace sRGB -depth 16 -endian MSB rgba:{}.rgba

# A broken file that ImageMagick reads all the same is one that decodes.
for png in "$broken"/*.png; do
  name=${png##*/}
  cp "$png" "broken_$name"
done
ls broken_*.png | sed 's/\.png$//' | xargs -P "$(nproc)" -I{} sh -c '
  if "$1" "$2.png" -set colorspace sRGB -depth 16 -endian MSB "rgba:$2.rgba" 2>/dev/null && [ -s "$2.rgba" ]; then
    echo "$2.png $2.rgba" >>broken.list
  else
    echo "$2.png -" >>broken.list
  fi' sh "$convert" {}

export JSIMD_FORCENONE=1
add_jpeg() {  # jpeg, name
  [ "$1" = "$2.jpg" ] || cp "$1" "$2.jpg"
  djpeg -bmp -outfile "$2.bmp" "$2.jpg" 2>/dev/null || [ $? -eq 2 ]   # 2: warnings, as for a cut file
  echo "$2.jpg $2.bmp" >>jpeg.list
}
for jpeg in testorig testimgint testimgari; do add_jpeg "$jpegs/$jpeg.jpg" "$jpeg"; done
cjpeg -grayscale -outfile grey.jpg "$jpegs/testorig.ppm"
add_jpeg grey.jpg grey
cjpeg -progressive -outfile progressive.jpg "$jpegs/testorig.ppm"
add_jpeg progressive.jpg progressive
head -c 3000 "$jpegs/testorig.jpg" >truncated.jpg
add_jpeg truncated.jpg truncated
cp "$jpegs/testorig12.jpg" twelve_bits.jpg

# DIBs for the PICT writer, one of them wider than 250 bytes a row.
add_bmp() {  # png, name
  "$convert" "$1" -alpha off -type Palette -colors 256 -compress None "BMP3:${2}_8.bmp"
  "$convert" "$1" -alpha off -type TrueColor -compress None "BMP3:${2}_24.bmp"
  echo "${2}_8.bmp" >>pict.list
  echo "${2}_24.bmp" >>pict.list
}
for name in basn3p08 basn2c08 ftbrn2c08 basn0g08; do add_bmp "$suite/$name.png" "$name"; done
"$convert" "$suite/basn2c08.png" -scale '301x7!' wide.png
add_bmp wide.png wide

"$run" "$program" "$source" --gtest_filter='ImageFixtures.WritePictures'
while read -r bmp; do
  "$convert" "PICT:$bmp.pict" -depth 8 "rgb:$bmp.pict.rgb"
done <pict.list
"$run" "$program" "$source" --gtest_filter='-ImageFixtures.WritePictures'
