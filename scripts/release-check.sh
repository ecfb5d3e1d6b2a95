#!/usr/bin/env bash
# Checks the release: builds dist/ twice, in two clones of this checkout at
# different paths and times (with its uncommitted changes), and compares the
# two byte for byte; checks each archive's file list, the Linux programs
# (static, of their architecture, the package's the tarball's), SHA256SUMS and
# cmake --install (--prefix, DESTDIR); runs the README's check of the
# downloads and the tarball install of docs/release.md into a new prefix;
# lints the manual page (mandoc) and the Debian packages (lintian: no error
# and no warning); and, as root, installs the amd64 package, runs the program
# and reads its manual page, then removes it and checks that nothing is left. Without root the last part is skipped
# with a notice, except under CI (CI=true).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

work=$(mktemp -d)
installed=
# shellcheck disable=SC2317 # called by the trap
cleanup() {
    if [[ -n $installed ]]; then timeout 120 dpkg -r roomgauge >/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

failed=0
fail() {
    echo "FAILED: $*"
    failed=1
}

# clone DIR: this checkout's files at DIR, committed or not, build outputs not.
clone() {
    if git rev-parse --git-dir >/dev/null 2>&1; then
        git clone -q --no-hardlinks "$root" "$1"
        git ls-files -z --modified --others --exclude-standard |
            tar --null -T - --ignore-failed-read -cf - 2>/dev/null | tar -C "$1" -xf -
        git ls-files -z --deleted | (cd "$1" && xargs -0 -r rm -f --)
    else
        mkdir "$1"
        tar --exclude=./build --exclude=./dist -cf - . | tar -C "$1" -xf -
    fi
}
if [[ -z ${SOURCE_DATE_EPOCH:-} ]] && ! git rev-parse --git-dir >/dev/null 2>&1; then
    SOURCE_DATE_EPOCH=$(stat -c %Y CMakeLists.txt)
    export SOURCE_DATE_EPOCH
fi

echo "== dist/ built twice, in two clones"
start=$SECONDS
clone "$work/one"
(cd "$work/one" && umask 022 && nice scripts/release.sh >"$work/one.log" 2>&1) ||
    { cat "$work/one.log"; fail "release in the first clone"; }
clone "$work/the-second-clone"
(cd "$work/the-second-clone" && umask 002 && nice scripts/release.sh >"$work/two.log" 2>&1) ||
    { cat "$work/two.log"; fail "release in the second clone"; }
dist=$work/one/dist
if ! diff <(cd "$dist" && ls) <(cd "$work/the-second-clone/dist" && ls); then
    fail "the two dist/ hold different files"
fi
for file in "$dist"/*; do
    cmp -s "$file" "$work/the-second-clone/dist/${file##*/}" || fail "${file##*/} differs between the clones"
done
echo "built and compared in $((SECONDS - start)) s"
(cd "$dist" && ls -l)

echo "== SHA256SUMS and file lists"
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS"
version=$(sed -n 's/^ROOMGAUGE_VERSION:INTERNAL=//p' "$work/one/build/dist/linux-x64/CMakeCache.txt")
# The version the files are named by: CHANGELOG.md's top released section's,
# and for a commit after the one that wrote it +N.gHASH (from git).
release=$(sed -n 's/^## \([0-9]*\.[0-9]*\.[0-9]*\) .*/\1/p' CHANGELOG.md | head -1)
if git rev-parse --git-dir >/dev/null 2>&1; then
    since=$(git rev-list --count "$(git log -1 --format=%H -S"$(grep -m1 "^## $release " CHANGELOG.md)" -- CHANGELOG.md)..HEAD")
    [[ $since == 0 ]] || release=$release+$since.g$(git rev-parse --short=7 HEAD)
fi
[[ $version == "$release" ]] || fail "the release files are named $version, not $release"
echo "version $version"
# Sources outside git (an export of the commit) build and name themselves by
# the bare version.
if git rev-parse --git-dir >/dev/null 2>&1; then
    mkdir "$work/outside-git"
    git archive HEAD | tar -x -C "$work/outside-git"
    (cd "$work/outside-git" && GIT_CEILING_DIRECTORIES=$work cmake --preset release >/dev/null) ||
        fail "the sources outside git do not configure"
    outside=$(sed -n 's/^ROOMGAUGE_VERSION:INTERNAL=//p' "$work/outside-git/build/release/CMakeCache.txt")
    [[ $outside == "${release%%+*}" ]] || fail "a build outside git names itself '$outside', not ${release%%+*}"
fi
# expect_list WHAT ACTUAL EXPECTED...: the file list of an archive.
expect_list() {
    local what=$1 actual=$2
    shift 2
    local expected
    expected=$(printf '%s\n' "$@")
    [[ $actual == "$expected" ]] || fail "$what holds:"$'\n'"$actual"$'\n'"expected:"$'\n'"$expected"
}
# The documents of every archive: README.md and what it links to (the Linux
# document links to the headers that state the room's rules).
documents=(CHANGELOG.md LICENSE README.md docs/design.md docs/error-box.png docs/linux.md docs/release.md
    docs/testing.md docs/usage-box.png docs/usage.md docs/windows.md posix/BtrfsMetadata.h
    posix/BtrfsProfile.h posix/BtrfsQuota.h posix/BtrfsRoom.h posix/DiskQuota.h posix/FileRoom.h
    posix/MountTable.h posix/NfsQuota.h posix/Ntfs3Table.h posix/PosixSystem.h posix/StoreIdentity.h)
# links_resolve DIR: every relative link of DIR's Markdown files leads to a
# file in DIR.
links_resolve() {
    local document target
    while IFS= read -r document; do
        while IFS= read -r target; do
            [[ -f $(dirname "$document")/$target ]] || fail "${document#"$work"/} links to $target, not in the archive"
        done < <(grep -o -E '\]\([^)#]+' "$document" | sed 's/^](//' | grep -v -E '^[a-z]+:' || true)
    done < <(find "$1" -name '*.md')
}
for arch in x86 x64; do
    name=roomgauge-$version-windows-$arch
    expect_list "$name.zip" "$(unzip -Z1 "$dist/$name.zip")" \
        "$name/" "$(printf "$name/%s\n" "${documents[@]}" | sed -e '/docs\/design/i '"$name"'/docs/' -e '/posix\/BtrfsMetadata/i '"$name"'/posix/')" \
        "$name/roomgauge.exe"
    unzip -q "$dist/$name.zip" -d "$work"
    links_resolve "$work/$name"
    # Text with CRLF line endings, every line: the pictures and the program
    # are not text.
    for document in "${documents[@]}"; do
        [[ $document == *.png ]] && continue
        if [[ ! -s $work/$name/$document ]] || grep -q -v $'\r$' "$work/$name/$document"; then
            fail "$name.zip: $document has a line without CRLF"
        fi
        cmp -s <(tr -d '\r' <"$work/$name/$document") "$document" || fail "$name.zip: $document is not the source's"
    done
    for example in '```bat' '```powershell' '```pascal' '```nsis'; do
        grep -q "^$example"$'\r$' "$work/$name/docs/usage.md" || fail "$name.zip: the usage document has no $example example"
    done
done
# The Linux programs: the tarball's machine name, the package's architecture
# and what file(1) calls the program's machine.
for linux in "x86_64 amd64 x86-64" "aarch64 arm64 ARM aarch64"; do
    read -r machine debian_arch elf_machine <<<"$linux"
    name=roomgauge-$version-linux-$machine
    expect_list "$name.tar.gz" "$(tar -tzvf "$dist/$name.tar.gz" | awk '{print $1, $2, $6}')" \
        "drwxr-xr-x 0/0 $name/" "$(printf -- "-rw-r--r-- 0/0 $name/%s\n" "${documents[@]}" |
            sed -e '/docs\/design/i drwxr-xr-x 0/0 '"$name"'/docs/' \
                -e '/posix\/BtrfsMetadata/i drwxr-xr-x 0/0 '"$name"'/posix/')" \
        "-rwxr-xr-x 0/0 $name/roomgauge" "-rw-r--r-- 0/0 $name/roomgauge.1"
    deb=$dist/roomgauge_${version}_$debian_arch.deb
    expect_list "the package" "$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $1, $2, $6}')" \
        "-rwxr-xr-x root/root ./usr/bin/roomgauge" \
        "-rw-r--r-- root/root ./usr/share/doc/roomgauge/changelog.gz" \
        "-rw-r--r-- root/root ./usr/share/doc/roomgauge/copyright" \
        "-rw-r--r-- root/root ./usr/share/lintian/overrides/roomgauge" \
        "-rw-r--r-- root/root ./usr/share/man/man1/roomgauge.1.gz"
    for field in "Package: roomgauge" "Version: $version" "Architecture: $debian_arch" \
        "Section: utils" "Priority: optional"; do
        dpkg-deb -f "$deb" | grep -qx "$field" || fail "${deb##*/} lacks the field $field"
    done
    for field in Maintainer Description; do
        [[ -n $(dpkg-deb -f "$deb" "$field") ]] || fail "${deb##*/} lacks the field $field"
    done
    tar -xzf "$dist/$name.tar.gz" -C "$work"
    description=$(file -b "$work/$name/roomgauge")
    [[ $description == *"statically linked"* ]] || fail "the $machine program is not static: $description"
    [[ $description == *", $elf_machine,"* ]] || fail "the $machine program is not for $elf_machine: $description"
    if grep -q -a -F -e "$work" "$work/$name/roomgauge"; then fail "the $machine program holds its build path"; fi
    links_resolve "$work/$name"
    for document in "${documents[@]}"; do
        cmp -s "$work/$name/$document" "$document" || fail "$name.tar.gz: $document is not the source's"
    done
    # The version, in the program and in the manual page's footer.
    strings "$work/$name/roomgauge" | grep -q -x -F "roomgauge version $version" ||
        fail "the $machine program does not name its version $version"
    grep -q -x -F ".Os roomgauge $version" "$work/$name/roomgauge.1" ||
        fail "the $machine manual page does not name the version $version"
    dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/bin/roomgauge | cmp -s - "$work/$name/roomgauge" ||
        fail "the $debian_arch package's program is not the $machine tarball's"
done
name=roomgauge-$version-linux-x86_64
deb=$dist/roomgauge_${version}_amd64.deb

echo "== cmake --install with --prefix and DESTDIR"
DESTDIR=$work/staged cmake --install "$work/one/build/dist/linux-x64" --prefix /opt/rg >/dev/null
expect_list "the staged install" "$(cd "$work/staged" && find . -type f | sort)" \
    ./opt/rg/bin/roomgauge ./opt/rg/share/doc/roomgauge/changelog.gz \
    ./opt/rg/share/doc/roomgauge/copyright ./opt/rg/share/lintian/overrides/roomgauge \
    ./opt/rg/share/man/man1/roomgauge.1.gz
cmp -s <(gzip -dc "$work/staged/opt/rg/share/man/man1/roomgauge.1.gz") "$work/$name/roomgauge.1" ||
    fail "the installed manual page is not the page of the tarball"

echo "== the documents' commands: checking downloads, installing the tarball"
# doc_block FILE TEXT: the fenced block of FILE that holds TEXT, unindented.
doc_block() {
    awk -v text="$2" '
        /^ *```/ { if (open && found) { printf "%s", lines; exit } open = !open; lines = ""; next }
        open { sub(/^ +/, ""); lines = lines $0 "\n"; if (index($0, text)) found = 1 }' "$1"
}
# The README's check, in a folder that holds SHA256SUMS and one of the files.
mkdir "$work/download"
cp "$dist/SHA256SUMS" "$dist/$name.tar.gz" "$work/download/"
check=$(doc_block README.md 'sha256sum -c')
(cd "$work/download" && bash -e -c "$check" >/dev/null) || fail "the README's check: $check"
# The tarball installed as docs/release.md says, as root, into a prefix that
# does not exist yet (as /usr/local/share/man/man1 does not on a new Debian
# system).
install=$(doc_block docs/release.md 'install -D')
[[ -n $install ]] || fail "docs/release.md gives no tarball install"
prefix=$work/fresh/usr/local
install=${install//VERSION/$version}
[[ $install != *sudo* ]] || fail "the tarball install of docs/release.md needs sudo, which a Debian system may lack"
(cd "$work/download" && bash -e -c "${install//\/usr\/local/$prefix}") || fail "the tarball install of docs/release.md"
status=0
timeout 10 "$prefix/bin/roomgauge" 1 / || status=$?
[[ $status == 0 ]] || fail "the installed roomgauge 1 / gave $status"
[[ $(MANPATH=$prefix/share/man man -w roomgauge 2>/dev/null) == "$prefix/share/man/man1/roomgauge.1" ]] ||
    fail "man does not find the page installed from the tarball"
# And through sudo, as the document says for another user: sudo before each
# install command.
if command -v sudo >/dev/null; then
    prefix=$work/through-sudo/usr/local
    through=${install//\/usr\/local/$prefix}
    (cd "$work/download" && bash -e -c "${through//$'\n'install /$'\n'sudo install }") ||
        fail "the tarball install of docs/release.md through sudo"
    [[ -x $prefix/bin/roomgauge && -f $prefix/share/man/man1/roomgauge.1 ]] || fail "nothing installed through sudo"
elif [[ ${CI:-} == true ]]; then
    fail "no sudo for the install through sudo (scripts/setup.sh installs it)"
else
    echo "notice: skipped: the install through sudo: no sudo"
fi

echo "== manual page (mandoc -T lint)"
# The cross-reference notes about this machine's mandoc.db say nothing about
# the page.
lint=$(mandoc -T lint -W style "$work/$name/roomgauge.1" 2>&1 | grep -v 'outdated mandoc.db' || true)
[[ -z $lint ]] || fail "mandoc -T lint:"$'\n'"$lint"

echo "== packages (lintian)"
for package in "$dist"/*.deb; do
    lintian --no-cfg --fail-on error,warning -I --show-overrides "$package" 2>&1 |
        grep -v 'running with root privileges' || true
    lintian --no-cfg --fail-on error,warning "$package" >/dev/null 2>&1 ||
        fail "lintian reports an error or a warning on ${package##*/}"
done

echo "== package installed and removed"
if [[ $(id -u) != 0 ]]; then
    if [[ ${CI:-} == true ]]; then fail "installing the package needs root"; else
        echo "notice: not root: the package is not installed"
    fi
elif dpkg-query -W -f='${Status}' roomgauge 2>/dev/null | grep -q 'install ok installed'; then
    fail "a roomgauge package is installed already: not touched"
else
    paths=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print substr($6, 2)}')
    installed=1
    timeout 120 dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i"; }
    status=0
    timeout 10 roomgauge 1 / || status=$?
    [[ $status == 0 ]] || fail "roomgauge 1 / gave $status"
    status=0
    timeout 10 roomgauge 1 /no/such/directory || status=$?
    [[ $status == 15 ]] || fail "roomgauge 1 /no/such/directory gave $status"
    [[ $(command -v roomgauge) == /usr/bin/roomgauge ]] || fail "roomgauge is not /usr/bin/roomgauge"
    [[ $(man -w roomgauge) == /usr/share/man/man1/roomgauge.1.gz ]] || fail "man -w roomgauge"
    MANWIDTH=80 timeout 30 man roomgauge 2>/dev/null | grep -q 'EXIT STATUS' || fail "man roomgauge"
    timeout 120 dpkg -r roomgauge >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -r"; }
    installed=
    left=$(for path in $paths /usr/share/doc/roomgauge; do [[ ! -e $path ]] || echo "$path"; done)
    [[ -z $left ]] || fail "left after dpkg -r: $left"
    if dpkg-query -W -f='${Status}' roomgauge 2>/dev/null | grep -q 'installed'; then
        fail "dpkg still knows roomgauge: $(dpkg-query -W -f='${Status}' roomgauge)"
    fi
fi

[[ $failed == 0 ]] && echo "release check passed"
exit "$failed"
