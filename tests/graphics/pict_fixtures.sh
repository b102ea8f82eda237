#!/bin/sh
# Makes pictures from the PngSuite images, and from wider copies that ImageMagick scales, with two
# independent writers (ImageMagick, and netpbm's ppmtopict for images of up to 256 colours); beside
# each picture ImageMagick's own reading of it (RGB, and RGBA for the drawing) and netpbm's reading
# of the source PNG. Then runs the
# test program over the list of them.
set -eu
program=$1 source=$2  # the test program and its --test_source
run=$(cd "$(dirname "$0")/../../tools" && pwd)/wine-run
suite=${KAVREL_DEPS:-/var/cache/kavrel-deps}/src/libpng1.6/tree/contrib/pngsuite
[ -d "$suite" ] || { echo "no PngSuite at $suite"; exit 1; }
convert=/usr/bin/convert   # ImageMagick itself, not a wrapper earlier on the path
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
: >pict_fixtures.list

add_pictures() {  # png, name
  pngtopnm "$1" 2>/dev/null | ppmtoppm >"$2.ppm"
  "$convert" "$1" "PICT:im_$2.pict"
  "$convert" "PICT:im_$2.pict" -depth 8 -write "rgb:im_$2.rgb" -alpha on "rgba:im_$2.rgba"
  echo "im_$2.pict im_$2.rgb $2.ppm" >>pict_fixtures.list
  if ppmtopict "$2.ppm" >"nb_$2.pict" 2>/dev/null; then
    "$convert" "PICT:nb_$2.pict" -depth 8 -write "rgb:nb_$2.rgb" -alpha on "rgba:nb_$2.rgba"
    echo "nb_$2.pict nb_$2.rgb $2.ppm" >>pict_fixtures.list
  fi
}

for png in "$suite"/*.png; do
  add_pictures "$png" "$(basename "$png" .png)"
done
# Rows of more than 250 bytes, whose byte counts take two bytes.
for scaled in basn3p08:262x9 basn2c08:254x6 basn6a08:300x4; do
  name=${scaled%%:*}
  "$convert" "$suite/$name.png" -scale "${scaled#*:}!" "wide_$name.png"
  add_pictures "wide_$name.png" "wide_$name"
done
"$run" "$program" "$source"
