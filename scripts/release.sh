#!/usr/bin/env bash
# Makes every release file into dist/, byte for byte the same from any clone
# of the same commit, wherever and whenever it is run:
#   roomgauge-VERSION-windows-x86.zip, roomgauge-VERSION-windows-x64.zip
#   roomgauge-VERSION-linux-x86_64.tar.gz, roomgauge_VERSION_amd64.deb
#   roomgauge-VERSION-linux-aarch64.tar.gz, roomgauge_VERSION_arm64.deb
#   SHA256SUMS
# The Linux programs are the shipped builds: static against musl, for x86-64
# and arm64 (the linux-musl-x64 and linux-musl-arm64 presets).
# The version is project()'s in CMakeLists.txt. Every time stamp is that of
# SOURCE_DATE_EPOCH, by default the time of the last commit. The builds go to
# build/dist/, which is made anew, as is dist/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct) || {
        echo "release: not a git checkout: set SOURCE_DATE_EPOCH" >&2
        exit 1
    }
fi
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C
umask 022

build=$root/build/dist
dist=$root/dist
rm -rf "$build" "$dist"
mkdir -p "$build" "$dist"

# The Linux programs' presets, with the machine names of the tarballs and
# the Debian architectures of the packages.
linux_arches=(x64 arm64)
declare -A linux_machine=([x64]=x86_64 [arm64]=aarch64) linux_debian=([x64]=amd64 [arm64]=arm64)
for arch in "${linux_arches[@]}"; do
    echo "== Linux program and package, $arch"
    cmake --preset "linux-musl-$arch" -B "$build/linux-$arch" -DROOMGAUGE_TEST_HELPERS= >/dev/null
    cmake --build "$build/linux-$arch"
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/linux-$arch/CMakeCache.txt")
    [[ -n $version ]] || { echo "release: no project version" >&2; exit 1; }
    (cd "$build/linux-$arch" && cpack -B "$build/linux-$arch/package" >/dev/null)
    cp "$build/linux-$arch/package/roomgauge_${version}_${linux_debian[$arch]}.deb" "$dist/"
done

for arch in x86 x64; do
    echo "== Windows program, $arch"
    cmake --preset "windows-$arch" -B "$build/windows-$arch" >/dev/null
    cmake --build "$build/windows-$arch"
done

# stage NAME FILE MODE [FILE MODE...]: a folder NAME with the files, their
# modes and times fixed.
stage() {
    local name=$1
    shift
    mkdir "$build/stage/$name"
    while (($#)); do
        install -m "$2" "$1" "$build/stage/$name/"
        shift 2
    done
    touch -d "@$SOURCE_DATE_EPOCH" "$build/stage/$name" "$build/stage/$name"/*
}
mkdir "$build/stage"

echo "== archives"
for arch in "${linux_arches[@]}"; do
    name=roomgauge-$version-linux-${linux_machine[$arch]}
    stage "$name" "$build/linux-$arch/roomgauge" 755 docs/roomgauge.1 644 README.md 644 LICENSE 644
    tar -C "$build/stage" --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 \
        --numeric-owner --format=gnu -cf - "$name" | gzip -9n >"$dist/$name.tar.gz"
done

for arch in x86 x64; do
    name=roomgauge-$version-windows-$arch
    stage "$name" "$build/windows-$arch/roomgauge.exe" 755 README.md 644 LICENSE 644
    # In a fixed order, without the extra fields that hold owners and
    # further times; zip's own times are local ones, here UTC.
    (cd "$build/stage" && find "$name" | sort | zip -X -9 -q "$dist/$name.zip" -@)
done

(cd "$dist" && sha256sum -- *.deb *.tar.gz *.zip >SHA256SUMS)
echo "== dist/"
(cd "$dist" && ls -l && cat SHA256SUMS)
