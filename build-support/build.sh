#!/usr/bin/env bash
# Installs what is missing, then configures and builds every deliverable and
# test program (incremental after the first run):
#   build/      the 32-bit Windows build: the deliverables, and every test
#   build-x64/  a 64-bit build of the same tree, made only on hosts whose
#               kernel cannot run 32-bit code, so the tests can run under wine64
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/build-support/paths.sh"
bash "$root/build-support/setup.sh"

# A compiler cache beside the dependency cache: a clean clone or a second work
# tree rebuilds from it in seconds. Paths under the tree are hashed relative to
# it, so every checkout shares one cache.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_DIR="${CCACHE_DIR:-$deps_cache/ccache}" CCACHE_BASEDIR="$root" CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
  export CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

configure_and_build() {  # build-dir arch
  cmake -S "$root" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$2.cmake" \
    -DVANTORA_DEPS_PREFIX="$deps_cache/current-$2" -DVANTORA_MBEDTLS_PREFIX="$deps_cache/current-mbedtls-time64-$2" \
    -DVANTORA_SHIPPED_BUILD="$build32" >/dev/null
  cmake --build "$1"
}

configure_and_build "$build32" mingw32
if ! host_runs_32bit; then
  echo "build: this kernel cannot run 32-bit programs; building a 64-bit tree for the tests"
  configure_and_build "$build64" mingw64
fi
