#!/usr/bin/env bash
# Boots the emulated machine headless for one job and waits for it to power
# off: boot.sh IMAGE-DIR JOB [SHARED-CHECKOUT] [persist]. Without "persist"
# the disk is a snapshot, so every run starts from the same image. The guest's
# console is copied to standard output; the exit code is the job's.
set -euo pipefail
image=$1 job=$2 share=${3:-} mode=${4:-snapshot}
limit=${VANTORA_QEMU_TIMEOUT:-5400}
cpus=$(nproc); [ "$cpus" -gt 4 ] && cpus=4   # more emulated CPUs ran slower
args=(-m 4096 -smp "$cpus" -nographic -no-reboot -accel tcg
      -kernel "$image/vmlinuz" -initrd "$image/initrd.img"
      -drive "file=$image/disk.img,format=raw,if=virtio")
cmdline="root=/dev/vda rw console=ttyS0 init=/opt/vantora-init.sh panic=1 quiet VANTORA_JOB=$job"
if [ -n "$share" ]; then
  args+=(-virtfs "local,path=$share,mount_tag=host0,security_model=none,id=h0")
  cmdline+=" VANTORA_ROOT=$share"
fi
[ -n "${VANTORA_SMOKE_ONLY:-}" ] && cmdline+=" VANTORA_SMOKE_ONLY=$VANTORA_SMOKE_ONLY"
[ "$mode" = persist ] || args+=(-snapshot)
console=$(mktemp)
trap 'rm -f "$console"' EXIT
status=0
timeout "$limit" qemu-system-x86_64 "${args[@]}" -append "$cmdline" </dev/null 2>&1 | tee "$console" || status=$?
code=$(tr -d '\r' <"$console" | sed -n 's/^vantora-guest: exit \([0-9]*\).*/\1/p' | tail -1)
if [ -z "$code" ]; then
  echo "qemu32: the machine stopped without finishing its job (qemu status $status)" >&2
  exit 1
fi
exit "$code"
