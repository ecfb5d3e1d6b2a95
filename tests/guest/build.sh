#!/usr/bin/env bash
# Builds the guest that tests/guest/run.sh boots, once, into build/guest
# (kept until this script, the guest's init or its package list change):
#   vmlinuz       Debian's kernel, of the version pinned below
#   base.cpio     an initramfs: the kernel's modules that the rows need and
#                 Debian's packages of the file system tools, quota and an NFS
#                 server, unpacked (no maintainer script runs), with the
#                 guest's init (tests/guest/init)
#   kernel        the kernel's release and package version, which every row
#                 reports
# Only Debian's packages are fetched: the tools through apt as this machine is
# set up (apt-get download), the kernel from Debian's bookworm-backports
# through an apt state of the build's own (checked against Debian's archive
# key, as apt checks every source). Usage: build.sh OUTPUT-DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$1

# The kernel, pinned: the rows' results depend on it (bookworm's own 6.1 has
# no ntfs3).
kernel_release=6.12.95+deb12-amd64
kernel_version=6.12.95-1~bpo12+1
kernel_suite=bookworm-backports
# What the guest runs, with everything these depend on.
packages=(bash coreutils util-linux mount kmod iproute2 e2fsprogs xfsprogs f2fs-tools ntfs-3g exfatprogs
    dosfstools quota nfs-kernel-server nfs-common rpcbind grep sed)
# The modules the rows load (modprobe brings what they depend on).
modules=(loop virtio_rng ext4 xfs f2fs vfat msdos exfat fuse quota_v2 ntfs3 nfsd nfs nfsv4 nls_cp437 nls_utf8
    nls_ascii crc32c_generic crc32c_intel crc32_generic)

key=$( (
    cat "$0" "$here/init"
    echo "$kernel_release $kernel_version"
) | sha256sum | cut -c1-16)
if [[ -f $out/key && $(cat "$out/key") == "$key" ]]; then
    exit 0
fi
echo "== building the guest into $out"
start=$SECONDS
# Built beside, then put in place: a run that reads the old guest, or a
# second build, finds whole files.
final=$out
out=$(mktemp -d "$final.new.XXXXXX")
mkdir -p "$out/debs"
work=$(mktemp -d)
trap 'rm -rf "$work" "$out"' EXIT

# The packages and everything they depend on (of this machine's architecture
# only: no name with an architecture; an alternative brings each of its
# choices, which costs little).
mapfile -t closure < <(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
    --no-replaces --no-enhances "${packages[@]}" | grep -v -e '^ ' -e '^<' -e ':' | sort -u)
# Big and of no use here: the interpreters that some packages' scripts need.
mapfile -t closure < <(printf '%s\n' "${closure[@]}" | grep -v -E '^(perl|python|libpython|libperl|libicu|usrmerge)')
# (apt's note that root downloads outside its sandbox is left out.)
(cd "$out/debs" && apt-get download -qq "${closure[@]}" 2>&1) |
    { grep -v 'Download is performed unsandboxed' || true; }
# The kernel's suite, read into a state of this build's only.
apt=$work/apt
mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial"
echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $kernel_suite main" \
    >"$apt/sources.list"
apt_own=(-o "Dir::Etc::SourceList=$apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o Debug::NoLocking=1)
apt-get "${apt_own[@]}" -qq update 2>&1 | { grep -v 'Download is performed unsandboxed' || true; }
(cd "$out/debs" && apt-get "${apt_own[@]}" download -qq "linux-image-$kernel_release=$kernel_version" 2>&1) |
    { grep -v 'Download is performed unsandboxed' || true; }
kernel_debs=("$out/debs/linux-image-${kernel_release}_${kernel_version}_"*.deb)
[[ -f ${kernel_debs[0]} ]] || {
    echo "build.sh: apt gave no linux-image-$kernel_release $kernel_version" >&2
    exit 1
}

root=$work/root
mkdir -p "$root/usr/bin" "$root/usr/sbin" "$root/usr/lib" "$root/usr/lib64"
# /usr merged, as Debian 12 installs it.
for dir in bin sbin lib lib64; do ln -s "usr/$dir" "$root/$dir"; done
for deb in "$out"/debs/*.deb; do
    case $deb in
        */linux-image-*) dpkg-deb -x "$deb" "$work/kernel" ;;
        *) dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$root" --keep-directory-symlink ;;
    esac
done
rm -rf "$root"/usr/share/{doc,man,info,locale,i18n,lintian,bug} "$root"/etc/init.d "$root"/lib/systemd

cp "$work/kernel/boot/vmlinuz-$kernel_release" "$out/vmlinuz"
# The modules and what they depend on, found by modprobe over the unpacked
# tree.
moddir=lib/modules/$kernel_release
depmod -b "$work/kernel" "$kernel_release"
mkdir -p "$root/$moddir"
modprobe -d "$work/kernel" -S "$kernel_release" --show-depends -a "${modules[@]}" |
    awk '$1 == "insmod" { print $2 }' | sort -u | while read -r file; do
    mkdir -p "$root/$(dirname "${file#"$work/kernel/"}")"
    cp "$file" "$root/${file#"$work/kernel/"}"
done
cp "$work/kernel/$moddir"/modules.{order,builtin,builtin.modinfo} "$root/$moddir/"
depmod -b "$root" "$kernel_release"

# The users: root, the ordinary user 1000 who makes the rows' writes, and
# rpcbind's own.
cat >"$root/etc/passwd" <<'PASSWD'
root:x:0:0:root:/root:/bin/bash
_rpc:x:100:65534::/run/rpcbind:/usr/sbin/nologin
user:x:1000:1000:user:/tmp:/bin/bash
nobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin
PASSWD
cat >"$root/etc/group" <<'GROUP'
root:x:0:
user:x:1000:
nogroup:x:65534:
GROUP
ln -sf /proc/self/mounts "$root/etc/mtab"
: >"$root/etc/exports"
mkdir -p "$root/var/lib/nfs/rpc_pipefs" "$root/var/lib/nfs/v4recovery" "$root/run" "$root/proc" "$root/sys" \
    "$root/dev" "$root/tmp" "$root/srv" "$root/mnt" "$root/root"
cp "$here/init" "$root/init"
chmod 755 "$root/init"
echo "$kernel_release $kernel_version" >"$out/kernel"
(cd "$root" && find . -print0 | LC_ALL=C sort -z | cpio --null -o -H newc --quiet) >"$out/base.cpio"
rm -rf "$out/debs"
echo "$key" >"$out/key"
echo "(the guest was built in $((SECONDS - start)) s: $(du -h "$out/base.cpio" | cut -f1) initramfs," \
    "$(du -h "$out/vmlinuz" | cut -f1) kernel)"
rm -rf "$final"
mv "$out" "$final"
