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

# The machine's own name resolves, as on any installed system (Winsock asks).
grep -q "[[:space:]]$(hostname)\$" /etc/hosts || echo "127.0.1.1 $(hostname)" >>/etc/hosts

# The tests' Wine prefix: the win32 prefix booted into the image, not a
# prefix on the share (Wine wants its prefix on a local file system).
mkdir -p "$build32/wineprefix"
mount --bind /opt/wine32-prefix "$build32/wineprefix"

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
  started=$SECONDS
  ctest --test-dir "$build32" --output-on-failure --timeout 1800 -j "$(nproc)" >"$out/ctest.log" 2>&1
  suite=$?
  grep -E 'tests passed|tests failed' "$out/ctest.log" | tail -1
  echo "suite: exit $suite ($((SECONDS - started)) s)" >>"$out/status"
fi
wine_session_stop
umount "$build32/wineprefix"
[ "$smoke" -eq 0 ] && [ "$suite" -eq 0 ]
