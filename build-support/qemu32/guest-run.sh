#!/usr/bin/env bash
# Runs inside the emulated machine, on the host's checkout shared at the same
# path: the smoke steps on the shipped 32-bit files, then the 32-bit build's
# whole test suite. What the host reads back lands in build/test32/.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/build-support/paths.sh"
out="$build32/test32"
rm -rf "$out"
mkdir -p "$out"

# The host's CMake may have recorded its own Python (a pyenv shim, say) in the
# test commands; here that path leads to the guest's interpreter.
grep -hoE '^[A-Za-z0-9_]*(PYTHON|python)[A-Za-z0-9_]*:FILEPATH=/.*' "$build32/CMakeCache.txt" | cut -d= -f2- | sort -u |
  while read -r python; do
    [ -e "$python" ] || { mkdir -p "$(dirname "$python")"; ln -s /usr/bin/python3 "$python"; }
  done

# localhost and the machine's own name resolve, as on any installed system
# (debootstrap's minimal system has no /etc/hosts; Winsock and the tests ask).
grep -qs "[[:space:]]localhost\b" /etc/hosts || printf '127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n' >>/etc/hosts
grep -qs "[[:space:]]$(hostname)\$" /etc/hosts || echo "127.0.1.1 $(hostname)" >>/etc/hosts

# The tests' Wine prefix: the win32 prefix booted into the image, not a
# prefix on the share (Wine wants its prefix on a local file system).
mkdir -p "$build32/wineprefix"
mount --bind /opt/wine32-prefix "$build32/wineprefix"

# Programs here run 12-30 times slower than natively (a panel window that
# shows in 1 s natively takes 32 s). Every time limit, the tests' own waits
# (tests/support's patience_ms) and CTest's limit for each test, is stretched
# by this factor; what they check stays the same.
export VANTORA_TIMEOUT_SCALE=${VANTORA_TIMEOUT_SCALE:-10}

# One Wine session for the smoke steps and the suite: booting Wine's desktop
# and services takes the emulated machine most of a minute.
source "$root/build-support/wine-session.sh"
started=$SECONDS
wine_session_start "$build32"
echo "wine session: desktop and services up in $((SECONDS - started)) s" | tee -a "$out/status"

echo "== smoke steps on the shipped files"
started=$SECONDS
bash "$root/build-support/qemu32/smoke.sh" "$build32" 2>&1 | tee "$out/smoke.log"
smoke=${PIPESTATUS[0]}
echo "smoke: exit $smoke ($((SECONDS - started)) s)" >>"$out/status"

suite=0
if [ "${VANTORA_SMOKE_ONLY:-0}" != 1 ]; then
  echo "== the 32-bit test suite"
  # The suite runs from a copy of CTest's test files with the longer limits,
  # each test still in the folder it runs in natively.
  tests=/tmp/emulated-tests
  rm -rf "$tests"
  (cd "$build32" && find . -name CTestTestfile.cmake) | while read -r file; do
    dir=${file%/CTestTestfile.cmake} dir=${dir#./}
    mkdir -p "$tests/$dir"
    SCALE=$VANTORA_TIMEOUT_SCALE DIR="$build32/$dir" perl -pe '
      s/\bTIMEOUT "(\d+)"/sprintf("TIMEOUT \"%d\"", $1 * $ENV{SCALE})/e;
      s/^(set_tests_properties\(.*? PROPERTIES) /$1 WORKING_DIRECTORY "$ENV{DIR}" /' "$build32/$file" >"$tests/$file"
  done
  # A filter that selects no test fails, as test.sh's does.
  ctest_args=()
  [ -f "$build32/test32-ctest-args" ] && mapfile -t ctest_args < <(sed '/^$/d' "$build32/test32-ctest-args")
  started=$SECONDS
  ctest --test-dir "$tests" --output-on-failure --no-tests=error --timeout 3000 -j "$(nproc)" "${ctest_args[@]}" 2>&1 | tee "$out/ctest.log"
  suite=${PIPESTATUS[0]}
  grep -E 'tests passed|tests failed' "$out/ctest.log" | tail -1
  echo "suite: exit $suite ($((SECONDS - started)) s)" >>"$out/status"
fi
wine_session_stop
umount "$build32/wineprefix"
[ "$smoke" -eq 0 ] && [ "$suite" -eq 0 ]
