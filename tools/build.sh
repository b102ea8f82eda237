#!/bin/bash
# Installs what is missing, then builds the x86_64 program with its tests and the shipped i686 program
# (or the builds named: build.sh i686).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# test.sh has installed them already.
[ "${KAVREL_SETUP_DONE:-}" = 1 ] || "$root/third_party/setup-deps.sh"
jobs=$(nproc)
# Optimised as the default build is, but without debug information: that took about 40 % of the
# compiler's time and most of the linking. A tree configured by hand keeps RelWithDebInfo.
optimised="-O2 -DNDEBUG"
archs=("$@")
[ $# -gt 0 ] || archs=(x86_64 i686)
for arch in "${archs[@]}"; do
  tests=ON
  [ "$arch" = i686 ] && tests=OFF   # i686 code cannot run on these machines; it is built, not tested
  cmake -S "$root" -B "$root/build/$arch" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$arch-w64-mingw32.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="$optimised" -DCMAKE_C_FLAGS_RELEASE="$optimised" \
    -DKAVREL_TESTS=$tests >/dev/null
  ninja -C "$root/build/$arch" -j "$jobs"
done
