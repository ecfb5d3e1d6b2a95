#!/usr/bin/env bash
# Makes every release file into dist/, byte for byte the same from any clone
# of the same commit, wherever and whenever it is run:
#   roomgauge-VERSION-windows-x86.zip, roomgauge-VERSION-windows-x64.zip
#   roomgauge-VERSION-linux-x86_64.tar.gz, roomgauge_VERSION_amd64.deb
#   roomgauge-VERSION-linux-aarch64.tar.gz, roomgauge_VERSION_arm64.deb
#   SHA256SUMS
# The Linux programs are the shipped builds: static against musl, for x86-64
# and arm64 (the linux-musl-x64 and linux-musl-arm64 presets).
# Each archive holds its program, README.md and every document README.md
# links to, and the documents those link to (LICENSE, CHANGELOG.md, docs/);
# the Linux ones the manual page too; the Windows ones their text files with
# CRLF line endings. The version is the build's (cmake/Version.cmake: that of
# CHANGELOG.md's top released section, +N.gHASH for a build N commits after
# it). Every time stamp is that of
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
    version=$(sed -n 's/^ROOMGAUGE_VERSION:INTERNAL=//p' "$build/linux-$arch/CMakeCache.txt")
    [[ -n $version ]] || { echo "release: no project version" >&2; exit 1; }
    (cd "$build/linux-$arch" && cpack -B "$build/linux-$arch/package" >/dev/null)
    cp "$build/linux-$arch/package/roomgauge_${version}_${linux_debian[$arch]}.deb" "$dist/"
done

for arch in x86 x64; do
    echo "== Windows program, $arch"
    cmake --preset "windows-$arch" -B "$build/windows-$arch" >/dev/null
    cmake --build "$build/windows-$arch"
done

# The documents an archive carries: README.md and what it links to, followed
# link by link (relative links of the Markdown files; a link's #part is
# dropped), as paths from the root.
documents=(README.md)
for ((i = 0; i < ${#documents[@]}; i++)); do
    document=${documents[i]}
    [[ $document == *.md ]] || continue
    while IFS= read -r target; do
        target=$(realpath -m --relative-to=. "$(dirname "$document")/$target")
        [[ -f $target ]] || { echo "release: $document links to $target, which is not there" >&2; exit 1; }
        [[ " ${documents[*]} " == *" $target "* ]] || documents+=("$target")
    done < <(grep -o -E '\]\([^)#]+' "$document" | sed 's/^](//' | grep -v -E '^[a-z]+:' || true)
done

# stage NAME CRLF FILE DEST MODE [FILE DEST MODE...]: a folder NAME with
# each FILE at DEST, the modes and times fixed; with CRLF 1 the text files
# (all but the programs and the pictures) get CRLF line endings.
stage() {
    local name=$1 crlf=$2
    shift 2
    mkdir "$build/stage/$name"
    while (($#)); do
        mkdir -p "$build/stage/$name/$(dirname "$2")"
        if [[ $crlf == 1 && $3 == 644 && $1 != *.png ]]; then
            sed 's/$/\r/' "$1" >"$build/stage/$name/$2"
            chmod 644 "$build/stage/$name/$2"
        else
            install -m "$3" "$1" "$build/stage/$name/$2"
        fi
        shift 3
    done
    find "$build/stage/$name" -type d -exec chmod 755 {} +
    find "$build/stage/$name" -exec touch -d "@$SOURCE_DATE_EPOCH" {} +
}
mkdir "$build/stage"
documents_staged=()
for document in "${documents[@]}"; do documents_staged+=("$document" "$document" 644); done

echo "== archives"
for arch in "${linux_arches[@]}"; do
    name=roomgauge-$version-linux-${linux_machine[$arch]}
    stage "$name" 0 "$build/linux-$arch/roomgauge" roomgauge 755 "$build/linux-$arch/roomgauge.1" roomgauge.1 644 \
        "${documents_staged[@]}"
    tar -C "$build/stage" --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 \
        --numeric-owner --format=gnu -cf - "$name" | gzip -9n >"$dist/$name.tar.gz"
done

for arch in x86 x64; do
    name=roomgauge-$version-windows-$arch
    stage "$name" 1 "$build/windows-$arch/roomgauge.exe" roomgauge.exe 755 "${documents_staged[@]}"
    # In a fixed order, without the extra fields that hold owners and
    # further times; zip's own times are local ones, here UTC.
    (cd "$build/stage" && find "$name" | sort | zip -X -9 -q "$dist/$name.zip" -@)
done

(cd "$dist" && sha256sum -- *.deb *.tar.gz *.zip >SHA256SUMS)
echo "== dist/"
(cd "$dist" && ls -l && cat SHA256SUMS)
