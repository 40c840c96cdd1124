#!/bin/sh
# The emulated machine's init (it runs as process 1, no service manager).
# The kernel command line names the job and, for a run, where the host's
# checkout is shared; the job's output goes to the serial console, which the
# host reads.
export PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev 2>/dev/null
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mount -t tmpfs tmpfs /tmp
mount -t tmpfs tmpfs /run
ip link set lo up
hostname guest

case "$VANTORA_JOB" in
  bake)
    # A crash in a test program must end it, not start Wine's debugger.
    export WINEPREFIX=/opt/wine32-prefix WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    rm -rf "$WINEPREFIX"
    /usr/lib/wine/wine wineboot -i </dev/null >/dev/null 2>&1
    wineserver -w
    /usr/lib/wine/wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
    /usr/lib/wine/wine reg add 'HKCU\Software\Wine\DllOverrides' /v winedbg.exe /d "" /f </dev/null >/dev/null 2>&1
    # The service manager gives a starting service process 10 s to report;
    # emulated, Wine's own RPC service needs longer than that.
    /usr/lib/wine/wine reg add 'HKLM\System\CurrentControlSet\Control' /v ServicesPipeTimeout /t REG_DWORD /d 300000 /f </dev/null >/dev/null 2>&1
    wineserver -w
    if [ -f "$WINEPREFIX/system.reg" ]; then echo "vantora-guest: exit 0"; else echo "vantora-guest: exit 1"; fi
    ;;
  run)
    modprobe 9pnet_virtio
    modprobe 9p
    mkdir -p "$VANTORA_ROOT"
    # cache=loose: without it Wine reads large programs from the share wrongly.
    if mount -t 9p -o trans=virtio,version=9p2000.L,msize=524288,cache=loose host0 "$VANTORA_ROOT"; then
      bash "$VANTORA_ROOT/build-support/qemu32/guest-run.sh"
      echo "vantora-guest: exit $?"
    else
      echo "vantora-guest: exit 1 (the host's checkout could not be mounted)"
    fi
    ;;
  *)
    echo "vantora-guest: exit 1 (no job named)"
    ;;
esac
sync
mount -o remount,ro / 2>/dev/null
echo o >/proc/sysrq-trigger
sleep 30
