#!/usr/bin/env bash
# Installs the Debian packages the build needs and cross-builds static
# libjpeg-turbo, libpng and GoogleTest for i686 and x86_64 MinGW-w64 into
# ${KAVREL_DEPS:-/var/cache/kavrel-deps}/<triplet>. Run as root. Idempotent:
# a build is skipped when its stamp (source version + build recipe hash) matches.
#
# Environment:
#   KAVREL_DEPS           cache/install root (default /var/cache/kavrel-deps)
#   KAVREL_DEPS_REFRESH=1 re-download the Debian source packages
#   KAVREL_DEPS_TARGETS   triplets to build (default: both)
set -euo pipefail

CACHE=${KAVREL_DEPS:-/var/cache/kavrel-deps}
TARGETS=${KAVREL_DEPS_TARGETS:-"i686-w64-mingw32 x86_64-w64-mingw32"}
JOBS=$(nproc)
SRC_PACKAGES="libjpeg-turbo libpng1.6"
# The X libraries after wine64 are ones its X11 driver loads when they are there (cursor images,
# input, screens, composition): named, so that every machine's windows behave alike. ImageMagick
# and netpbm make the independent test pictures; djpeg and cjpeg (libjpeg-turbo-progs) decode JPEGs
# with the same library version as the one built here; CLISP and Guile are the benchmarks' peers.
# fonts-wine holds the fonts Wine draws captions and caption buttons with; python3 runs the HTTP
# tests' loopback server.
# CUPS with its PDF filters is the tests' printer, and pdftoppm (poppler-utils) reads its pages back.
# sox makes the test sound files; Wine's sound driver plays through ALSA (libasound2).
# universal-ctags and clang-tools (clang-query) serve tools/globals.sh and tools/field_writers.sh.
# The cross binutils' objdump reads the packaged programs' headers as the usual tools do.
# util-linux's setarch runs Wine without address randomisation (tools/wine64); mawk is the awk that
# keeps Wine's messages apart from a test program's own error output (tools/wine-run). e2fsprogs'
# chattr makes a folder that refuses new files, even to root, for the tests of a read-only folder.
# iproute2's ip brings up the loopback of the tests' own network namespace (tools/test.sh), and its ss
# names the program that holds a port the HTTP tests' server needs (tests/services/http_server.py).
# SWI-Prolog (swi-prolog-nox) answers the logic engine's tests of the family tree and of classic
# Prolog benchmarks, and the benchmarks beside them.
DEB_PACKAGES="g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 libxcursor1 libxi6
libxinerama1 libxcomposite1 xvfb xauth libz-mingw-w64-dev googletest cmake ninja-build dpkg-dev time
imagemagick netpbm sox libasound2 fonts-liberation fonts-wine clisp guile-3.0 libjpeg-turbo-progs
cups cups-client cups-filters ghostscript poppler-utils python3 universal-ctags clang-tools
binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 util-linux mount mawk e2fsprogs iproute2 swi-prolog-nox"
export DEBIAN_FRONTEND=noninteractive

log() { printf '[setup-deps] %s\n' "$*" >&2; }
die() { log "error: $*"; exit 1; }

[[ $(id -u) -eq 0 ]] || die "must run as root"

# --- apt helpers ------------------------------------------------------------

# Wait up to 15 minutes for another apt/dpkg process to release its locks.
APT_OPTS=(-o DPkg::Lock::Timeout=900 -o Acquire::Retries=3)
APT_UPDATED=0

apt_update() {
    [[ $APT_UPDATED -eq 1 ]] && return 0
    log "apt-get update"
    local i
    # The lists lock is not covered by DPkg::Lock::Timeout, so retry.
    for i in $(seq 1 60); do
        if apt-get "${APT_OPTS[@]}" -q update >/dev/null; then
            APT_UPDATED=1
            return 0
        fi
        log "apt-get update failed (lock held?), retrying in 15s ($i/60)"
        sleep 15
    done
    die "apt-get update kept failing"
}

pkg_installed() {
    [[ $(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null) == installed ]]
}

pkg_version() { dpkg-query -W -f='${Version}' "$1"; }

install_packages() {
    local p missing=()
    for p in $DEB_PACKAGES; do
        pkg_installed "$p" || missing+=("$p")
    done
    if [[ ${#missing[@]} -eq 0 ]]; then
        log "Debian packages already installed"
        return 0
    fi
    apt_update
    log "installing: ${missing[*]}"
    apt-get "${APT_OPTS[@]}" -y -q install --no-install-recommends "${missing[@]}"
}

# --- source packages --------------------------------------------------------

have_deb_src() {
    local f
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -f $f ]] && grep -Eq '^[[:space:]]*deb-src[[:space:]]' "$f" && return 0
    done
    for f in /etc/apt/sources.list.d/*.sources; do
        [[ -f $f ]] && grep -Eiq '^Types:.*deb-src' "$f" && return 0
    done
    return 1
}

# Mirror the enabled Debian "deb" entries as "deb-src" in separate files,
# keeping each entry's format (deb822 .sources or one-line .list).
add_deb_src() {
    have_deb_src && return 0
    local f d822=/etc/apt/sources.list.d/kavrel-deb-src.sources
    local d1=/etc/apt/sources.list.d/kavrel-deb-src.list
    : >"$d822.tmp"
    : >"$d1.tmp"
    for f in /etc/apt/sources.list.d/*.sources; do
        [[ -f $f ]] || continue
        # Copy each enabled stanza with a Debian URI, typed deb-src.
        awk '
            function flush() {
                if (n && types ~ /(^|[[:space:]])deb([[:space:]]|$)/ &&
                    uris ~ /debian/ && tolower(enabled) != "no") {
                    for (i = 1; i <= n; i++) print lines[i]
                    print ""
                }
                n = 0; types = ""; uris = ""; enabled = ""
            }
            /^[[:space:]]*$/ { flush(); next }
            /^#/ { next }
            {
                key = tolower($1)
                if (key == "types:") { types = $0; $0 = "Types: deb-src" }
                else if (key == "uris:") uris = $0
                else if (key == "enabled:") enabled = $2
                lines[++n] = $0
            }
            END { flush() }
        ' "$f" >>"$d822.tmp"
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -f $f ]] || continue
        sed -nE 's/^[[:space:]]*deb([[:space:]].*debian)/deb-src\1/p' "$f" >>"$d1.tmp"
    done
    [[ -s $d822.tmp || -s $d1.tmp ]] || {
        rm -f "$d822.tmp" "$d1.tmp"
        die "no Debian apt source found to mirror as deb-src"
    }
    for f in "$d822" "$d1"; do
        if [[ -s $f.tmp ]]; then
            mv "$f.tmp" "$f"
            log "added $f"
        else
            rm -f "$f.tmp"
        fi
    done
    APT_UPDATED=0
}

# Downloads and unpacks a source package once; sets SRC_DIR and SRC_VERSION.
SRC_VERSION=
SRC_DIR=
fetch_source() {
    local pkg=$1 dir="$CACHE/src/$1" dsc
    [[ ${KAVREL_DEPS_REFRESH:-0} == 1 ]] && rm -rf "$dir"
    dsc=$(ls "$dir"/*.dsc 2>/dev/null | head -n1 || true)
    if [[ -z $dsc || ! -f $dir/tree/.unpacked ]]; then
        add_deb_src
        apt_update
        rm -rf "$dir"
        mkdir -p "$dir"
        # Try the listed versions newest first: a mirror may list a version
        # whose files it does not serve.
        local v ok=0
        for v in $(apt-cache madison "$pkg" | awk -F'|' '$3 ~ /Sources/ {gsub(/ /, "", $2); print $2}' |
                   sort -u | sort -rV); do
            log "downloading source package $pkg=$v"
            if (cd "$dir" && apt-get "${APT_OPTS[@]}" -q source --download-only --only-source "$pkg=$v" \
                    >/dev/null 2>"$dir/apt.err"); then
                ok=1
                break
            fi
            log "$pkg=$v not downloadable: $(grep '^E:' "$dir/apt.err" | head -n1)"
            rm -f "$dir"/*
        done
        [[ $ok -eq 1 ]] || die "could not download source package $pkg"
        rm -f "$dir/apt.err"
        dsc=$(ls "$dir"/*.dsc | head -n1)
        # apt already checked the files against the signed index; the .dsc
        # signature cannot be checked without the maintainer keys.
        dpkg-source --no-check -x "$dsc" "$dir/tree" >/dev/null
        touch "$dir/tree/.unpacked"
    fi
    SRC_VERSION=$(sed -n 's/^Version: //p' "$dsc")
    SRC_DIR="$dir/tree"
}

# --- build section (hashed into the stamps) ---------------------------------

# Writes a CMake toolchain file for a triplet; also usable by the project.
write_toolchain() {
    local t=$1 prefix=$2 cpu flags emulator=""
    case $t in
        i686-*) cpu=x86; flags="-msse2 -mfpmath=sse" ;;
        x86_64-*) cpu=AMD64; flags=""; emulator=/usr/lib/wine/wine64 ;;
        *) die "unknown target $t" ;;
    esac
    cat >"$prefix/toolchain.cmake.tmp" <<EOF
# Generated by third_party/setup-deps.sh
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR $cpu)
set(CMAKE_C_COMPILER $t-gcc-posix)
set(CMAKE_CXX_COMPILER $t-g++-posix)
set(CMAKE_RC_COMPILER $t-windres)
set(CMAKE_C_FLAGS_INIT "$flags")
set(CMAKE_CXX_FLAGS_INIT "$flags")
set(CMAKE_FIND_ROOT_PATH /usr/$t $prefix)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
list(APPEND CMAKE_PREFIX_PATH $prefix)
EOF
    if [[ -n $emulator ]]; then
        echo "set(CMAKE_CROSSCOMPILING_EMULATOR $emulator)" >>"$prefix/toolchain.cmake.tmp"
    fi
    # Replace only on change so consumers' build trees are not reconfigured.
    if cmp -s "$prefix/toolchain.cmake.tmp" "$prefix/toolchain.cmake"; then
        rm -f "$prefix/toolchain.cmake.tmp"
    else
        mv "$prefix/toolchain.cmake.tmp" "$prefix/toolchain.cmake"
    fi
}

# Configures, builds and installs one CMake project: $1 name, $2 source, rest = extra args.
cmake_build() {
    local name=$1 src=$2; shift 2
    local bdir="$CACHE/build/$TARGET/$name" log="$CACHE/logs/$TARGET-$name.log"
    rm -rf "$bdir"
    mkdir -p "$bdir" "$CACHE/logs"
    log "[$TARGET] configuring $name"
    cmake -S "$src" -B "$bdir" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$PREFIX/toolchain.cmake" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
        -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
        -DCMAKE_INSTALL_PREFIX="$PREFIX" \
        -DBUILD_SHARED_LIBS=OFF \
        "$@" >"$log" 2>&1 || { tail -n 40 "$log" >&2; die "$name: configure failed (log: $log)"; }
    log "[$TARGET] building $name"
    cmake --build "$bdir" -j "$JOBS" >>"$log" 2>&1 ||
        { tail -n 40 "$log" >&2; die "$name: build failed (log: $log)"; }
    cmake --install "$bdir" >>"$log" 2>&1 ||
        { tail -n 40 "$log" >&2; die "$name: install failed (log: $log)"; }
    rm -rf "$bdir"
}

build_libjpeg() {
    # Classic libjpeg 6b API (JPEG_LIB_VERSION 62), no SIMD, static only.
    # Its bundled GNUInstallDirs resolves relative dirs against the working
    # directory, so the install dirs are given as absolute paths.
    cmake_build libjpeg "$1" \
        -DCMAKE_INSTALL_LIBDIR="$PREFIX/lib" -DCMAKE_INSTALL_INCLUDEDIR="$PREFIX/include" \
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
        -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF \
        -DWITH_JPEG7=OFF -DWITH_JPEG8=OFF
    [[ -f $PREFIX/lib/libjpeg.a ]] || die "libjpeg.a not installed"
    grep -q 'JPEG_LIB_VERSION *62' "$PREFIX/include/jconfig.h" || die "libjpeg: JPEG_LIB_VERSION is not 62"
}

build_libpng() {
    # Static libpng against Debian's static MinGW zlib (not its import library).
    cmake_build libpng "$1" \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
        -DCMAKE_INSTALL_LIBDIR=lib -DPNG_FRAMEWORK=OFF -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON \
        -DZLIB_INCLUDE_DIR="/usr/$TARGET/include" \
        -DZLIB_LIBRARY="/usr/$TARGET/lib/libz.a"
    [[ -f $PREFIX/lib/libpng16.a ]] || die "libpng16.a not installed"
}

build_gtest() {
    cmake_build googletest "$1" \
        -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=OFF
    [[ -f $PREFIX/lib/libgtest.a && -f $PREFIX/lib/libgmock.a ]] || die "gtest not installed"
}

# --- end of build section ---------------------------------------------------

RECIPE_HASH=
recipe_hash() {
    # Hash of the functions that define how libraries are built.
    RECIPE_HASH=$(declare -f write_toolchain cmake_build build_libjpeg build_libpng build_gtest |
        sha256sum | cut -c1-16)
}

# Runs a build unless its stamp matches and its library is present:
# $1 name, $2 source dir, $3 version key, $4 installed library.
maybe_build() {
    local name=$1 src=$2 key=$3 lib="$PREFIX/lib/$4" stamp="$PREFIX/.stamps/$1"
    local want="version=$key recipe=$RECIPE_HASH"
    if [[ -f $stamp && -f $lib && $(cat "$stamp") == "$want" ]]; then
        log "[$TARGET] $name up to date ($key)"
        return 0
    fi
    rm -f "$stamp"
    "build_$name" "$src"
    mkdir -p "$PREFIX/.stamps"
    echo "$want" >"$stamp"
    log "[$TARGET] $name installed ($key)"
}

main() {
    local start=$SECONDS pkg t
    mkdir -p "$CACHE/src"
    # Serialise concurrent runs sharing the cache.
    exec 9>"$CACHE/.lock"
    flock 9
    install_packages

    declare -A src_dir src_ver
    for pkg in $SRC_PACKAGES; do
        fetch_source "$pkg"
        src_dir[$pkg]=$SRC_DIR
        src_ver[$pkg]=$SRC_VERSION
    done
    recipe_hash

    for t in $TARGETS; do
        TARGET=$t
        PREFIX="$CACHE/$t"
        mkdir -p "$PREFIX"
        write_toolchain "$t" "$PREFIX"
        local cpu=${t%%-w64-*} cc
        cc=$(pkg_version "g++-mingw-w64-${cpu//_/-}-posix")
        maybe_build libjpeg "${src_dir[libjpeg-turbo]}" "${src_ver[libjpeg-turbo]}/gcc-$cc" libjpeg.a
        maybe_build libpng "${src_dir[libpng1.6]}" \
            "${src_ver[libpng1.6]}/zlib-$(pkg_version libz-mingw-w64-dev)/gcc-$cc" libpng16.a
        maybe_build gtest /usr/src/googletest "$(pkg_version googletest)/gcc-$cc" libgtest.a
    done
    rmdir "$CACHE/build"/* "$CACHE/build" 2>/dev/null || true

    log "done in $((SECONDS - start))s; prefixes (CMAKE_PREFIX_PATH, toolchain.cmake inside):"
    for t in $TARGETS; do
        echo "$CACHE/$t"
    done
}

main "$@"
