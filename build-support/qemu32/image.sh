#!/usr/bin/env bash
# Makes, once, the emulated x86-64 machine that runs the 32-bit build on a
# host whose kernel cannot: Debian 12's own kernel (its IA-32 emulation is on)
# and a root file system with 32-bit Wine, a win32 prefix already booted, and
# the programs the test suite uses as referees. Everything comes from Debian's
# packages. The result is cached beside the other dependencies, keyed by what
# goes into it; the script prints the folder that holds it.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
source "$root/build-support/paths.sh"

# The guest runs the test suite, so it needs what the suite runs besides the
# test programs: the same packages the host set-up installs, less the
# compilers and libraries only a build needs.
guest_packages() {
  awk '/^PACKAGES=\(/ {on=1; next} on && /^\)/ {exit} on' "$root/build-support/setup.sh" |
    tr ' ' '\n' | sed '/^$/d' |
    grep -Ev 'mingw|^ccache$|^ninja-build$|^googletest$|^dpkg-dev$|^python3-dev$|^tcl$' |
    sed 's/^wine32$/wine32:i386/'
  echo cmake iproute2
}

packages=$(guest_packages | sort -u | tr '\n' ' ')
key=$( { echo "$packages"; cat "$here/image.sh" "$here/guest-init.sh"; } | sha1sum | cut -c1-12)
image_dir="$deps_cache/qemu32-$key"
if [ -f "$image_dir/.done" ]; then echo "$image_dir"; exit 0; fi

need() { command -v "$1" >/dev/null 2>&1; }
if ! need qemu-system-x86_64 || ! need debootstrap || ! need mke2fs; then
  echo "qemu32: installing qemu-system-x86, debootstrap and e2fsprogs" >&2
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends \
    qemu-system-x86 debootstrap e2fsprogs >/dev/null
fi

mirror=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
mirror=${mirror:-http://deb.debian.org/debian}
security=${mirror%/debian}/debian-security

work="$deps_cache/qemu32-work-$key"
rootfs="$work/root"
unmount_all() {
  for m in dev/pts dev proc sys; do umount -l "$rootfs/$m" 2>/dev/null || true; done
}
trap unmount_all EXIT
rm -rf "$work"
mkdir -p "$work"

echo "qemu32: making the guest's root file system (debootstrap bookworm, a few minutes)" >&2
debootstrap --arch=amd64 --variant=minbase \
  --include=linux-image-amd64,initramfs-tools,udev,kmod,procps,ca-certificates \
  bookworm "$rootfs" "$mirror" >"$work/debootstrap.log" 2>&1 ||
  { tail -20 "$work/debootstrap.log" >&2; exit 1; }

cat >"$rootfs/etc/apt/sources.list" <<SOURCES
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb $security bookworm-security main
SOURCES
mount --bind /proc "$rootfs/proc"
mount --bind /sys "$rootfs/sys"
mount --bind /dev "$rootfs/dev"
mount --bind /dev/pts "$rootfs/dev/pts"
echo "qemu32: installing Wine and the suite's referees in the guest" >&2
chroot "$rootfs" /bin/sh -c "dpkg --add-architecture i386 && apt-get update -qq &&
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $packages && apt-get clean" \
  >"$work/packages.log" 2>&1 || { tail -20 "$work/packages.log" >&2; exit 1; }
unmount_all

install -m 755 "$here/guest-init.sh" "$rootfs/opt/vantora-init.sh"
# The host's CMake may have found Python elsewhere (a pyenv shim); the guest
# maps such paths onto its own interpreter when it starts.
mkdir -p "$rootfs/opt/wine32-prefix"
echo "guest" >"$rootfs/etc/hostname"

mkdir -p "$image_dir.tmp"
cp "$(ls "$rootfs"/boot/vmlinuz-* | sort | tail -1)" "$image_dir.tmp/vmlinuz"
cp "$(ls "$rootfs"/boot/initrd.img-* | sort | tail -1)" "$image_dir.tmp/initrd.img"
echo "qemu32: writing the disk image" >&2
mke2fs -q -t ext4 -L root -d "$rootfs" "$image_dir.tmp/disk.img" 8G
rm -rf "$work"

# Booting a win32 prefix takes the emulated machine most of a minute: do it
# once, here, and keep it in the image.
echo "qemu32: booting the guest once to make its win32 prefix" >&2
bash "$here/boot.sh" "$image_dir.tmp" bake "" persist
touch "$image_dir.tmp/.done"
rm -rf "$image_dir"
mv "$image_dir.tmp" "$image_dir"
echo "$image_dir"
