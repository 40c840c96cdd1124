#!/usr/bin/env bash
# Installs everything a fresh Debian 12 machine needs to build and test the
# system, and builds the third-party libraries we take from Debian's sources
# into a cache outside the work tree. Safe to run again: it only asks apt for
# what is missing and only rebuilds a cached library when its version changes.
set -euo pipefail

need_root() { if [ "$(id -u)" -ne 0 ]; then echo "setup: run as root (apt-get)"; exit 1; fi; }

PACKAGES=(
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-i686-dev
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
  wine wine32 wine64 xvfb cmake ninja-build googletest tcl dpkg-dev libgcrypt-mingw-w64-dev
  python3 xauth imagemagick x11-apps python3-dev libpython3.11-testsuite ccache python3-pefile
  apache2-bin mariadb-server-core apache2-utils
  openssl
  7zip
  php-cli
)

missing=()
for p in "${PACKAGES[@]}"; do
  arch_p="$p"
  case "$p" in wine32) arch_p="wine32:i386" ;; esac
  if ! dpkg-query -W -f='${Status}' "$arch_p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$arch_p")
  fi
done

sources=/etc/apt/sources.list.d/debian.sources
have_src=0
if [ -f "$sources" ] && grep -q '^Types:.*deb-src' "$sources"; then have_src=1; fi
have_i386=0
dpkg --print-foreign-architectures | grep -qx i386 && have_i386=1

if [ ${#missing[@]} -gt 0 ] || [ $have_src -eq 0 ] || [ $have_i386 -eq 0 ]; then
  need_root
  [ $have_i386 -eq 1 ] || dpkg --add-architecture i386
  if [ $have_src -eq 0 ] && [ -f "$sources" ]; then
    sed -i 's/^Types: deb$/Types: deb deb-src/' "$sources"
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get -o DPkg::Lock::Timeout=600 update -qq
  if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
fi

# Third-party sources built with our toolchain, cached outside the tree.
CACHE="${VANTORA_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vantora-deps}"
mkdir -p "$CACHE"

sqlite_ver=$(apt-cache policy sqlite3 2>/dev/null | awk '/Candidate:/ {print $2}')
sqlite_dir="$CACHE/sqlite-$sqlite_ver"
if [ ! -f "$sqlite_dir/sqlite3.c" ]; then
  echo "setup: making the SQLite amalgamation from Debian's source ($sqlite_ver)"
  work=$(mktemp -d)
  ( cd "$work" && apt-get source -qq sqlite3 >/dev/null 2>&1 )
  src=$(find "$work" -maxdepth 1 -type d -name 'sqlite3-*' | head -1)
  mkdir -p "$work/bld"
  ( cd "$work/bld" && "$src/configure" >/dev/null && make -s sqlite3.c >/dev/null )
  mkdir -p "$sqlite_dir"
  cp "$work/bld/sqlite3.c" "$work/bld/sqlite3.h" "$sqlite_dir/"
  cp "$src/src/sqlite3ext.h" "$sqlite_dir/" 2>/dev/null || cp "$work/bld/sqlite3ext.h" "$sqlite_dir/" 2>/dev/null || true
  rm -rf "$work"
fi
ln -sfn "$sqlite_dir" "$CACHE/sqlite"

pugi_ver=$(apt-cache policy libpugixml-dev 2>/dev/null | awk '/Candidate:/ {print $2}')
pugi_dir="$CACHE/pugixml-$pugi_ver"
if [ ! -f "$pugi_dir/pugixml.cpp" ]; then
  echo "setup: fetching pugixml from Debian's source ($pugi_ver)"
  work=$(mktemp -d)
  ( cd "$work" && apt-get source -qq pugixml >/dev/null 2>&1 )
  src=$(find "$work" -maxdepth 1 -type d -name 'pugixml-*' | head -1)
  mkdir -p "$pugi_dir"
  cp "$src/src/pugixml.cpp" "$src/src/pugixml.hpp" "$src/src/pugiconfig.hpp" "$pugi_dir/"
  rm -rf "$work"
fi
ln -sfn "$pugi_dir" "$CACHE/pugixml"

# Build them once per set of versions and per target with the project's
# toolchains: the 32-bit one for the deliverables, the 64-bit one for test
# runs on hosts that cannot execute 32-bit code.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
gtest_ver=$(dpkg-query -W -f='${Version}' googletest)
for arch in mingw32 mingw64; do
  toolchain="$here/../cmake/toolchain-$arch.cmake"
  triple=$(awk '/VANTORA_MINGW_TRIPLE/ {gsub(/\)/,"",$2); print $2; exit}' "$toolchain")
  cc_ver=$("$triple-g++-posix" -dumpfullversion)
  recipe=$(cat "$here/deps/CMakeLists.txt" "$toolchain" "$here/../cmake/toolchain-mingw-common.cmake" | sha1sum | cut -c1-10)
  key="$arch.sqlite-$sqlite_ver.pugixml-$pugi_ver.gtest-$gtest_ver.gcc-$cc_ver.$recipe"
  prefix="$CACHE/install-$key"
  if [ ! -f "$prefix/.done" ]; then
    echo "setup: building SQLite, pugixml and GoogleTest for $triple (once)"
    bld="$CACHE/build-$key"
    rm -rf "$bld" "$prefix"
    cmake -S "$here/deps" -B "$bld" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_INSTALL_PREFIX="$prefix" -DSQLITE_SRC="$sqlite_dir" -DPUGIXML_SRC="$pugi_dir" >/dev/null
    cmake --build "$bld" >/dev/null
    cmake --install "$bld" >/dev/null
    rm -rf "$bld"
    touch "$prefix/.done"
  fi
  ln -sfn "$prefix" "$CACHE/current-$arch"
done
# mbedTLS, the TLS library under cl32.dll: an entry of its own, keyed by its
# own version and recipe, so that it never changes the shared entry above.
# It is compiled with a 64-bit time_t, as the project's own code is: with
# mingw-w64's default 32-bit time_t in the 32-bit build its certificate date
# checks would call msvcrt's 32-bit time() and gmtime(), and after January
# 2038 every certificate would count as expired; its session record would
# also be 8 bytes shorter than cl32.dll takes it to be. The install gets
# mbedtls_time_abi.h, the sizes as mbedTLS was compiled, which cl32.dll
# asserts against its own view. Its link is named for that recipe, so a work
# tree still on the old recipe never swaps it under another's build.
mbedtls_ver=$(apt-cache policy libmbedtls-dev 2>/dev/null | awk '/Candidate:/ {print $2}')
mbedtls_src="$CACHE/mbedtls-src-$mbedtls_ver"
mbedtls_cflags="-D__MINGW_USE_VC2005_COMPAT"
# Work trees that set up at the same time take turns through a lock.
exec 8>"$CACHE/mbedtls.lock"
flock 8
if [ ! -f "$mbedtls_src/CMakeLists.txt" ]; then
  echo "setup: fetching mbedTLS from Debian's source ($mbedtls_ver)"
  work=$(mktemp -d)
  ( cd "$work" && apt-get source -qq mbedtls >/dev/null 2>&1 )
  src=$(find "$work" -maxdepth 1 -type d -name 'mbedtls-*' | head -1)
  rm -rf "$mbedtls_src.tmp" && cp -r "$src" "$mbedtls_src.tmp" && mv "$mbedtls_src.tmp" "$mbedtls_src"
  rm -rf "$work"
fi
for arch in mingw32 mingw64; do
  toolchain="$here/../cmake/toolchain-$arch.cmake"
  triple=$(awk '/VANTORA_MINGW_TRIPLE/ {gsub(/\)/,"",$2); print $2; exit}' "$toolchain")
  cc_ver=$("$triple-gcc-posix" -dumpfullversion)
  recipe=$( { cat "$toolchain" "$here/../cmake/toolchain-mingw-common.cmake" "$here/deps/mbedtls_time_abi.c"
              echo "$mbedtls_cflags"; } | sha1sum | cut -c1-10)
  key="$arch.mbedtls-$mbedtls_ver.gcc-$cc_ver.$recipe"
  prefix="$CACHE/install-$key"
  if [ ! -f "$prefix/.done" ]; then
    echo "setup: building mbedTLS for $triple (once)"
    bld="$CACHE/build-$key"
    rm -rf "$bld" "$prefix"
    cmake -S "$mbedtls_src" -B "$bld" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_C_FLAGS="$mbedtls_cflags" \
      -DENABLE_TESTING=OFF -DENABLE_PROGRAMS=OFF -DUSE_SHARED_MBEDTLS_LIBRARY=OFF \
      -DUSE_STATIC_MBEDTLS_LIBRARY=ON -DMBEDTLS_FATAL_WARNINGS=OFF >/dev/null
    cmake --build "$bld" >/dev/null
    cmake --install "$bld" >/dev/null
    # The sizes that depend on time_t, as the library's own compilation saw
    # them (the same compiler and flags): one line "#define NAME bytes" each.
    "$triple-gcc-posix" $mbedtls_cflags -I"$prefix/include" -S -o - "$here/deps/mbedtls_time_abi.c" |
      sed -n 's/^_\{0,1\}\(MBEDTLS_ABI_[A-Z_]*\):$/\1/p; s/^[[:space:]]*\.long[[:space:]]\{1,\}\([0-9]\{1,\}\)$/\1/p' |
      paste -d' ' - - | sed 's/^/#define /' >"$bld/abi.h"
    grep -q MBEDTLS_ABI_SSL_SESSION_SIZE "$bld/abi.h" || { echo "setup: mbedTLS's sizes could not be read"; exit 1; }
    { echo "// Written by build-support/setup.sh: sizes as mbedTLS was compiled."
      echo "#pragma once"; cat "$bld/abi.h"; } >"$prefix/include/mbedtls_time_abi.h"
    rm -rf "$bld"
    touch "$prefix/.done"
  fi
  ln -sfn "$prefix" "$CACHE/current-mbedtls-time64-$arch"
done
flock -u 8
# The 7z archive reader (the LZMA SDK's C decoder in Debian's 7zip source):
# a cache entry of its own, keyed by its own version and recipe. Work trees
# that set up at the same time take turns through a lock.
exec 9>"$CACHE/sevenzip.lock"
flock 9
sz_ver=$(apt-cache policy 7zip 2>/dev/null | awk '/Candidate:/ {print $2}')
sz_dir="$CACHE/7zip-$sz_ver"
if [ ! -f "$sz_dir/C/7zDec.c" ]; then
  echo "setup: fetching the LZMA SDK decoder from Debian's 7zip source ($sz_ver)"
  work=$(mktemp -d)
  ( cd "$work" && apt-get source -qq 7zip >/dev/null 2>&1 )
  src=$(find "$work" -maxdepth 1 -type d -name '7zip-*' | head -1)
  mkdir -p "$sz_dir"
  cp -r "$src/C" "$sz_dir/"
  rm -rf "$work"
fi
for arch in mingw32 mingw64; do
  toolchain="$here/../cmake/toolchain-$arch.cmake"
  triple=$(awk '/VANTORA_MINGW_TRIPLE/ {gsub(/\)/,"",$2); print $2; exit}' "$toolchain")
  cc_ver=$("$triple-gcc-posix" -dumpfullversion)
  recipe=$(cat "$here/deps/sevenzip/CMakeLists.txt" "$toolchain" "$here/../cmake/toolchain-mingw-common.cmake" | sha1sum | cut -c1-10)
  prefix="$CACHE/install-sevenzip-$arch.7zip-$sz_ver.gcc-$cc_ver.$recipe"
  if [ ! -f "$prefix/.done" ]; then
    echo "setup: building the 7z reader for $triple (once)"
    bld="$prefix.build"
    rm -rf "$bld" "$prefix"
    cmake -S "$here/deps/sevenzip" -B "$bld" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" -DSEVENZIP_SRC="$sz_dir/C" >/dev/null
    cmake --build "$bld" >/dev/null
    cmake --install "$bld" >/dev/null
    rm -rf "$bld"
    touch "$prefix/.done"
  fi
  ln -sfn "$prefix" "$CACHE/current-sevenzip-$arch"
done
flock -u 9
echo "setup: ready (dependencies in $CACHE)"
