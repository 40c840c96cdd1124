#!/usr/bin/env bash
# Boots the emulated machine headless for one job and waits for it to power
# off: boot.sh IMAGE-DIR JOB [SHARED-CHECKOUT] [persist]. Without "persist"
# the disk is a snapshot, so every run starts from the same image. The guest's
# console is copied to standard output; the exit code is the job's, or 75
# when the machine stalled and was stopped.
set -euo pipefail
image=$1 job=$2 share=${3:-} mode=${4:-snapshot}
# The smoke steps alone take 5-15 minutes emulated (their own limits add up
# to 44 minutes; Wine's start-up before them took under a minute), the whole
# suite about 25; past the limit the machine is stopped and the run fails.
if [ -n "${VANTORA_SMOKE_ONLY:-}" ]; then limit=${VANTORA_QEMU_TIMEOUT:-3600}; else limit=${VANTORA_QEMU_TIMEOUT:-5400}; fi
# A caller bound by a time of its own (CI) names the moment the machine must
# be off by (seconds since the epoch), so a second start after a stall gets
# only what is left.
if [ -n "${VANTORA_QEMU_DEADLINE:-}" ]; then
  left=$((VANTORA_QEMU_DEADLINE - $(date +%s)))
  if [ "$left" -le 0 ]; then echo "qemu32: no time is left to start the machine" >&2; exit 1; fi
  [ "$left" -lt "$limit" ] && limit=$left
fi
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
# The smoke steps print at least every few minutes (each step has its own
# limit, well below this), so a console silent for longer means the machine
# itself stalled: it is stopped then, not left to the overall limit.
if [ -n "${VANTORA_SMOKE_ONLY:-}" ]; then silence=${VANTORA_QEMU_SILENCE:-900}; else silence=${VANTORA_QEMU_SILENCE:-0}; fi
work=$(mktemp -d)
console=$work/console pidfile=$work/qemu.pid
watcher=
trap 'kill $watcher 2>/dev/null || true; rm -rf "$work"' EXIT
: >"$console"
watch_console() {
  local last=0 quiet=0 size
  while sleep 10; do
    [ -f "$pidfile" ] || continue
    kill -0 "$(cat "$pidfile")" 2>/dev/null || return 0
    size=$(stat -c %s "$console")
    if [ "$size" -ne "$last" ]; then last=$size quiet=0; else quiet=$((quiet + 10)); fi
    if [ "$quiet" -ge "$silence" ]; then
      touch "$work/stalled"
      kill "$(cat "$pidfile")"
      return 0
    fi
  done
}
if [ "$silence" -gt 0 ]; then watch_console & watcher=$!; fi
status=0
timeout "$limit" qemu-system-x86_64 "${args[@]}" -pidfile "$pidfile" -append "$cmdline" </dev/null 2>&1 |
  tee "$console" || status=$?
code=$(tr -d '\r' <"$console" | sed -n 's/^vantora-guest: exit \([0-9]*\).*/\1/p' | tail -1)
if [ -z "$code" ]; then
  if [ -f "$work/stalled" ]; then
    echo "qemu32: the machine's console was silent for $silence s; the machine was stopped" >&2
    exit 75
  elif [ "$status" -eq 124 ]; then
    echo "qemu32: the machine had not finished its job after $limit s and was stopped" >&2
  else
    echo "qemu32: the machine stopped without finishing its job (qemu status $status)" >&2
  fi
  exit 1
fi
exit "$code"
