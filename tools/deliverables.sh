#!/bin/bash
# Packages the two deliverables for both builds into build/deliverables/<arch>/: morva.exe and
# tembrin.exe with their forks attached, and disc/, the installer's disc: tembrin.exe beside
# morva.exe with its fork as the RI file, which the installer copies and sets the language in.
# The i686 programs are the shipped ones; the x86_64 ones are those the tests run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
for arch in i686 x86_64; do
  out=$root/build/deliverables/$arch
  rm -rf "$out"
  mkdir -p "$out/disc"
  runtime=$root/build/$arch/kavrel-stripped.exe
  for name in morva tembrin; do
    "$root/tools/kvpack" "$root/packaging/$name" "$out/$name.exe" --runtime "$runtime"
  done
  cp "$out/tembrin.exe" "$out/disc/"
  "$root/tools/kvpack" "$root/packaging/morva" "$out/disc/morva.exe" --ri --runtime "$runtime"
done
