#!/usr/bin/env bash
# Runs the guest's rows (tests/guest/rows.sh) on a full Debian kernel: builds
# the guest once (tests/guest/build.sh, into build/guest), boots it in
# qemu-system-x86_64 with PROGRAM (a static program: the guest has no other
# C library of ours), and prints every row's result (PASS, FAIL, SKIP, or
# LIMIT: a documented limit shown) and the stage's figures; any FAIL, or a
# guest that did not finish, fails the run. KVM where /dev/kvm runs this
# kernel (a short boot probe tells), else software emulation. Usage:
#   run.sh PROGRAM [SET-UP...]        (SET-UP: a name of rows.sh; all by default)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/skip-or-fail.sh
. "$here/../../scripts/skip-or-fail.sh"
prog=$(realpath "$1")
shift
rows=all
(($#)) && rows=$(
    IFS=,
    echo "$*"
)
out=$(realpath -m "$here/../../build/guest")
start=$SECONDS

# skip WHY: the stage cannot run on this machine.
skip() {
    skip_or_fail "the guest's rows: $1" && exit 0
    exit 1
}
for tool in qemu-system-x86_64 cpio apt-get dpkg-deb depmod; do
    command -v "$tool" >/dev/null || skip "no $tool here (scripts/setup.sh installs it)"
done
file "$prog" | grep -q 'statically linked' || skip "$prog is not a static program"
# The guest takes 2 GiB of memory (its images among them); its build 300 MB
# under build/ for a while, and each run a copy of its initramfs.
memory=$(awk '$1 == "MemAvailable:" { print int($2 / 1024) }' /proc/meminfo)
((memory >= 2600)) || skip "$memory MiB of memory available, the guest needs 2,600"
mkdir -p "$(dirname "$out")"
for place in "$(dirname "$out")" "${TMPDIR:-/tmp}"; do
    disk=$(df -B1M --output=avail "$place" | tail -n 1)
    ((disk >= 400)) || skip "$disk MB free in $place, the guest needs 400"
done
if ! "$here/build.sh" "$out"; then
    skip "the guest could not be built from Debian's packages (see above)"
fi
read -r kernel_release kernel_version <"$out/kernel"

run=$(mktemp -d "${TMPDIR:-/tmp}/roomgauge-guest.XXXXXX")
trap 'rm -rf "$run"' EXIT
# The program and the rows, added to the initramfs as a second archive.
mkdir -p "$run/add/roomgauge"
cp "$prog" "$run/add/roomgauge/roomgauge"
cp "$here/rows.sh" "$run/add/roomgauge/rows.sh"
cp "$here/../fill.sh" "$run/add/roomgauge/fill.sh"
# The file system magics the program declares, which the rows hold against
# the guest kernel's own (some are in no header of this machine).
sed -n 's/^const unsigned long LINUX_\([A-Z0-9]*\)_SUPER_MAGIC = \(0x[0-9A-Fa-f]*\)UL;.*/\1 \2/p' \
    "$here/../../posix/LinuxKernel.h" >"$run/add/roomgauge/magics"
(cd "$run/add" && find . | cpio -o -H newc --quiet) | cat "$out/base.cpio" - >"$run/initrd"

# boot SECONDS INITRD ARGS: boots the guest with $accel, ends it after
# SECONDS; its lines in $run/results, the console in $run/console.
boot() {
    : >"$run/results"
    timeout -k 5 "$1" qemu-system-x86_64 -nodefaults -display none -no-reboot -m 2048 -smp 2 \
        "${accel[@]}" -kernel "$out/vmlinuz" -initrd "$2" -append "console=ttyS0 loglevel=4 panic=-1 $3" \
        -device virtio-rng-pci -serial "file:$run/console" -serial "file:$run/results" </dev/null
}
# KVM only where it runs this kernel: a nested /dev/kvm may open and then
# crawl, or stop the guest with an emulation failure. The probe boots the
# kernel with the program alone as its init, which ends at once with the
# usage error (99): the kernel's panic names that status, then the machine
# resets, which ends qemu.
accel=(-accel "tcg,thread=multi" -cpu max)
how="software emulation (TCG)"
if [[ -r /dev/kvm && -w /dev/kvm ]]; then
    mkdir "$run/probe"
    cp "$prog" "$run/probe/init"
    (cd "$run/probe" && echo init | cpio -o -H newc --quiet) >"$run/probe.cpio"
    probe_start=$SECONDS
    accel=(-accel kvm -cpu host)
    if boot 10 "$run/probe.cpio" "" 2>>"$run/console" && grep -q 'exitcode=0x00006300' "$run/console"; then
        how="KVM (its boot probe took $((SECONDS - probe_start)) s)"
    else
        accel=(-accel "tcg,thread=multi" -cpu max)
        how="software emulation (TCG): KVM's boot probe did not end within 10 s"
    fi
fi
echo "guest: kernel $kernel_release ($kernel_version), $how"
boot_start=$SECONDS
boot 1200 "$run/initrd" "roomgauge.rows=$rows"
status=$?
passed=0 failed=0 skipped=0 limits=0
while read -r line; do
    case $line in
        PASS\ *) passed=$((passed + 1)) ;;
        FAIL\ *) failed=$((failed + 1)) ;;
        SKIP\ *) skipped=$((skipped + 1)) ;;
        # A documented limit, shown as it stands: no failure of the run.
        LIMIT\ *) limits=$((limits + 1)) ;;
    esac
    echo "$line"
done < <(tr -d '\r' <"$run/results")
if ! grep -q '^END' "$run/results"; then
    failed=$((failed + 1))
    echo "FAIL the guest did not finish its rows (qemu's status $status); its console's end:"
    tail -n 30 "$run/console"
fi
echo "(the guest ran $((SECONDS - boot_start)) s, the whole run $((SECONDS - start)) s; initramfs" \
    "$(du -m "$run/initrd" | cut -f1) MB, kernel $(du -k "$out/vmlinuz" | cut -f1) KiB)"
((limits == 0)) || echo "($limits rows show a documented limit)"
echo "$passed passed, $failed failed, $skipped skipped"
((failed == 0))
