#!/usr/bin/env bash
# Runs the shipped 32-bit build the way it ships, on any host: in a machine
# emulated in software (qemu, no KVM needed) booting Debian 12's own kernel,
# whose IA-32 emulation runs Wine's 32-bit loader even where this host's
# kernel cannot. Builds what is missing, makes the machine's disk image once
# (cached beside the other dependencies), then inside it runs under Wine:
#   - the smoke steps on the shipped files (build-support/qemu32/smoke.sh),
#   - the 32-bit build's whole test suite (skipped with VANTORA_SMOKE_ONLY=1);
#     arguments are handed to CTest there, as test.sh does (-R regex, say).
# Shows the machine's console as it runs, then every failing test's output
# and CTest's summary; exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/build-support/paths.sh"
case "$build32" in "$root"/*) ;; *) echo "test32: the 32-bit build must lie inside the checkout ($root)"; exit 1 ;; esac

bash "$root/build-support/build.sh"
started=$(date +%s)
# Making the image shows the guest's console; the folder is the last line.
image=$(set -o pipefail; bash "$root/build-support/qemu32/image.sh" | tee /dev/stderr | tail -1)
echo "test32: machine image ready in $(( $(date +%s) - started )) s ($image)"

# The guest reads CTest's arguments from the share, one a line.
mkdir -p "$build32"
printf '%s\n' "$@" >"$build32/test32-ctest-args"

# The machine's console shows as it goes (the smoke steps, CTest's progress),
# so a run that stops short shows where; a copy stays in the build tree.
# A machine that stalls (its console silent far longer than any step takes)
# is an emulator's fault, not the programs': it is started once more.
for attempt in 1 2; do
  started=$(date +%s)
  status=0
  bash "$root/build-support/qemu32/boot.sh" "$image" run "$root" 2>&1 | tee "$build32/test32-console.log" || status=$?
  echo "test32: the emulated run took $(( $(date +%s) - started )) s"
  [ "$status" -eq 75 ] && [ "$attempt" -eq 1 ] || break
  echo "test32: the emulated machine stalled; starting it once more"
done

out="$build32/test32"
if [ "$status" -eq 75 ]; then
  echo "test32: the emulated machine stalled again (its console is above and in $build32/test32-console.log)"
  exit 1
fi
if [ ! -f "$out/status" ]; then
  echo "test32: the machine left no results (its console is above and in $build32/test32-console.log)"
  exit 1
fi
if [ -f "$out/ctest.log" ]; then
  echo
  echo "== the 32-bit test suite (full output in $out/ctest.log)"
  # Every failing test's output (CTest prints it after the test's line), then
  # CTest's summary.
  awk '/Test +#[0-9]+:/ {show = /\*\*\*(Failed|Timeout|Exception)|Not Run/} show' "$out/ctest.log"
  awk '/tests passed|tests failed/ {summary=1} summary' "$out/ctest.log"
fi
sed 's/^/test32: /' "$out/status"
exit "$status"
