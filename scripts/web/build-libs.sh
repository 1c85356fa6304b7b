#!/usr/bin/env bash
# Builds the libraries of the browser build from Debian's own source packages, with
# emscripten, into PREFIX (static libraries, headers and CMake package files).
#
#   bash scripts/web/build-libs.sh WORKDIR
#
# WORKDIR/downloads  what `apt-get source` fetched (signed by Debian's archive keys)
# WORKDIR/src        the unpacked trees, with Debian's patches applied
# WORKDIR/prefix     the result
# WORKDIR/stamps     one file per library built: "NAME VERSION <hash of its recipe>"
#
# A library whose stamp matches is not touched again, so a second run takes seconds.
# Versions come from scripts/web/libs.txt; emscripten's own ports are never used (they
# download from the internet).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mkdir -p "$1" && cd "$1" && pwd)"
prefix="$work/prefix"
jobs="${GQ_JOBS:-8}"
# emscripten's JavaScript tools need Debian's node modules (acorn), which a Node.js from
# elsewhere does not look for by itself.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
mkdir -p "$work/downloads" "$work/src" "$work/stamps" "$prefix"

# The flags every library is compiled with. (Executables are linked only by the configure
# checks, which need no optimising: -O0 there halves the configure time.)
web_cflags="-O2"

version_of() { awk -v n="$1" '$1 == n { print $2 }' "$here/libs.txt"; }

# Fetches and unpacks NAME at its pinned version; prints the unpacked folder.
unpack() {
    local name="$1" version="$2"
    local upstream="${version#*:}"
    upstream="${upstream%-*}"
    local tree="$work/src/$name-$upstream"
    local dsc="$work/downloads/${name}_${version#*:}.dsc"
    if [ ! -f "$dsc" ]; then
        # As root, apt's download user could not write here; it says so and carries on as root.
        local sandbox=()
        [ "$(id -u)" -eq 0 ] && sandbox=(-o APT::Sandbox::User=root)
        (cd "$work/downloads" && apt-get source "${sandbox[@]}" --download-only -qq "$name=$version" >&2) || {
            echo "error: cannot fetch the Debian source of $name $version." >&2
            echo "       The mirror may have moved on to a newer version: see 'apt-cache showsrc $name'" >&2
            echo "       and update scripts/web/libs.txt." >&2
            exit 1
        }
    fi
    rm -rf "$tree"
    dpkg-source --no-check -x "$dsc" "$tree" >/dev/null
    echo "$tree"
}

done_already() { [ -f "$work/stamps/$1" ] && [ "$(cat "$work/stamps/$1")" = "$1 $2" ]; }
mark_done() { echo "$1 $2" > "$work/stamps/$1"; }

cmake_lib() {
    # cmake_lib SOURCE BUILD [cmake options...]
    local src="$1" bld="$2"
    shift 2
    rm -rf "$bld"
    emcmake cmake -S "$src" -B "$bld" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_FLAGS="$web_cflags" -DCMAKE_EXE_LINKER_FLAGS=-O0 -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
        -DBUILD_SHARED_LIBS=OFF "$@" >"$bld.configure.log" 2>&1 || { tail -40 "$bld.configure.log"; exit 1; }
    cmake --build "$bld" -j "$jobs" >"$bld.build.log" 2>&1 || { tail -40 "$bld.build.log"; exit 1; }
    cmake --install "$bld" >/dev/null
}

# One recipe per library: how its unpacked tree in $1 becomes part of the prefix, building in
# $2. A library is built again when its version, its recipe or the common flags change.
recipe_libsdl2() {
    # No threads (the page runs on one), no shared library; video, audio, events, timers.
    cmake_lib "$1" "$2" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_THREADS=OFF \
        -DSDL_PTHREADS=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_SENSOR=OFF -DSDL_HIDAPI=OFF \
        -DSDL_POWER=OFF -DSDL_LOCALE=OFF -DSDL_CPUINFO=OFF
}
recipe_libsdl2-image() {
    # PNG through the bundled stb_image; nothing else is loaded by the game.
    cmake_lib "$1" "$2" -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF -DSDL2IMAGE_VENDORED=OFF \
        -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_PNG_SAVE=OFF \
        -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_BMP=OFF -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_JXL=OFF \
        -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_SVG=OFF \
        -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF \
        -DSDL2IMAGE_XV=OFF
}
recipe_libsdl2-mixer() {
    # WAV (built in) and OGG through the bundled stb_vorbis.
    cmake_lib "$1" "$2" -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_DEPS_SHARED=OFF \
        -DSDL2MIXER_VORBIS=STB -DSDL2MIXER_WAVE=ON -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_FLAC=OFF \
        -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_CMD=OFF
}
recipe_freetype() {
    # Outlines only: the game's fonts are plain TrueType/OpenType; no compressed or bitmap fonts.
    cmake_lib "$1" "$2" -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
        -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}
recipe_libsdl2-ttf() {
    cmake_lib "$1" "$2" -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF
}
recipe_sqlite3() {
    # The one-file source is generated from Debian's tree with the host compiler and tclsh,
    # then compiled for the page. One thread; no extensions loaded at run time; no WAL (the
    # browser's storage copies whole files, and a database plus its log could be copied at
    # two different moments: with a rollback journal only the database file exists between
    # two frames, so every copy is a committed state).
    rm -rf "$2" && mkdir -p "$2"
    (cd "$2" && "$1/configure" --disable-tcl >configure.log 2>&1 && make -j "$jobs" sqlite3.c >make.log 2>&1) ||
        { tail -30 "$2"/*.log; exit 1; }
    emcc $web_cflags -c "$2/sqlite3.c" -o "$2/sqlite3.o" -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION \
        -DSQLITE_OMIT_WAL -DSQLITE_DEFAULT_MEMSTATUS=0
    mkdir -p "$prefix/lib" "$prefix/include"
    rm -f "$prefix/lib/libsqlite3.a"
    emar rcs "$prefix/lib/libsqlite3.a" "$2/sqlite3.o"
    cp "$2/sqlite3.h" "$2/sqlite3ext.h" "$prefix/include/"
}

build() {
    local name="$1" version
    version="$(version_of "$name")"
    if [ -z "$version" ]; then
        echo "error: $name has no version in scripts/web/libs.txt" >&2
        exit 1
    fi
    local recipe
    recipe="$( (declare -f "recipe_$name" cmake_lib; echo "$web_cflags") | sha256sum | cut -c1-16)"
    if done_already "$name" "$version $recipe"; then
        return
    fi
    echo "web libraries: building $name $version"
    local src
    src="$(unpack "$name" "$version")"
    mkdir -p "$work/build"
    "recipe_$name" "$src" "$work/build/$name"
    mark_done "$name" "$version $recipe"
}

for lib in libsdl2 libsdl2-image libsdl2-mixer freetype libsdl2-ttf sqlite3; do
    build "$lib"
done

# Header-only libraries need no building: Debian's installed headers (the same packages the
# desktop build uses) are copied, so that the page's compiler never looks into /usr/include.
headers_version="$(dpkg-query -W -f='${Version} ' nlohmann-json3-dev libtomlplusplus-dev)"
if ! done_already headers "${headers_version// /,}"; then
    rm -rf "$prefix/include/nlohmann" "$prefix/include/toml++"
    mkdir -p "$prefix/include"
    cp -r /usr/include/nlohmann /usr/include/toml++ "$prefix/include/"
    mark_done headers "${headers_version// /,}"
fi
