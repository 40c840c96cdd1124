# Sourced by the build scripts: where things live.
build32=${VANTORA_BUILD_DIR:-$root/build}
build64=${VANTORA_BUILD64_DIR:-$root/build-x64}
deps_cache="${VANTORA_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vantora-deps}"

# Wine's 32-bit loader is a 32-bit Linux program; some kernels are booted
# without 32-bit emulation and cannot run it. VANTORA_TEST_ARCH=64 takes the
# 64-bit road on a host that could run either, so that road can be checked
# anywhere.
host_runs_32bit() {
  [ "${VANTORA_TEST_ARCH:-}" != 64 ] && /usr/lib/wine/wine --version >/dev/null 2>&1
}

# The build tree whose programs this host can run under Wine.
test_build_dir() {
  if host_runs_32bit; then echo "$build32"; else echo "$build64"; fi
}
