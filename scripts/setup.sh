#!/usr/bin/env bash
# Installs what the tests and the release need and is missing (as root or
# through sudo); the test command runs it first. Debian's packages, the dpkg
# architectures arm64 (musl's C library for the arm64 program) and i386
# (Wine's 32-bit DLLs), and those DLLs unpacked under build/. Running it
# again installs nothing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
sudo=()
[[ $(id -u) == 0 ]] || sudo=(sudo)

packages=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-dev
    g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine64 googletest xvfb
    libfuse3-dev fuse3 pkgconf git lintian mandoc man-db zip unzip file python3-unicorn clang-format
    e2fsprogs xfsprogs xfslibs-dev btrfs-progs dosfstools fusefat ntfs-3g util-linux
    musl-tools musl-dev g++-aarch64-linux-gnu qemu-user qemu-system-x86 cpio kmod
    systemd ansible-core buildah busybox-static sudo)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if ((${#missing[@]})); then
    echo "== installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# musl's C library for arm64, with which the cross compiler builds the arm64
# program: Debian's musl-dev:arm64 beside the amd64 one (both Multi-Arch:
# same; its compiler is the amd64 cross compiler, Multi-Arch: foreign).
if ! dpkg-query -W -f='${Status}' musl-dev:arm64 2>/dev/null | grep -q 'install ok installed'; then
    echo "== installing: musl-dev:arm64"
    if ! dpkg --print-foreign-architectures | grep -qx arm64; then
        "${sudo[@]}" dpkg --add-architecture arm64
    fi
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends musl-dev:arm64
fi

# Wine's 32-bit Windows DLLs, with which wine64 runs a 32-bit program (WoW64):
# Debian's libwine:i386 of the installed Wine's version, downloaded and
# unpacked under build/ (WINEDLLPATH points there for the 32-bit runs).
# Nothing of i386 is installed.
i386_dlls=build/libwine-i386
wine_version=$(dpkg-query -W -f='${Version}' wine64)
if [[ $(cat "$i386_dlls/.version" 2>/dev/null) != "$wine_version" ]]; then
    echo "== Wine's 32-bit DLLs: libwine:i386 $wine_version into $i386_dlls"
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        "${sudo[@]}" dpkg --add-architecture i386
        "${sudo[@]}" apt-get update -qq
    fi
    download=$(mktemp -d)
    if ! (cd "$download" && apt-get download -qq "libwine:i386=$wine_version" 2>/dev/null); then
        "${sudo[@]}" apt-get update -qq
        (cd "$download" && apt-get download -qq "libwine:i386=$wine_version")
    fi
    rm -rf "$i386_dlls"
    mkdir -p "$i386_dlls"
    dpkg-deb -x "$download"/libwine_*_i386.deb "$i386_dlls"
    rm -rf "$download"
    echo "$wine_version" >"$i386_dlls/.version"
fi
