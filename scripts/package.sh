#!/usr/bin/env bash
# Builds the Debian packages idvera, libnationality1 and libnationality-dev into build/packages/.
#   scripts/package.sh [BUILD_FOLDER]   the build folder to package from (default build, the one the
#                                       test command builds); only the shipped targets are built
# What goes where is told by the install rules (packaging/CMakeLists.txt); the control data by
# packaging/debian/; the version by project() in CMakeLists.txt.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
out=$root/build/packages
packages=(idvera libnationality1 libnationality-dev)

bash "$root/scripts/setup-deps.sh"
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j"$(nproc)" --target idvera_installed_files

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "no project version in $build/CMakeCache.txt" >&2; exit 1; }

# Debian's tools work on a folder laid out like a source package's debian/.
work=$build/package-staging
rm -rf "$work"
mkdir -p "$work/debian" "$out"
cp "$root/packaging/debian/control" "$root/packaging/debian/libnationality1.symbols" "$work/debian/"
cd "$work"
# the changelog dates from the commit packaged, so that two builds of one commit are the same
when=$(git -C "$root" log -1 --format=%cD 2>/dev/null || date -R)
cat >debian/changelog <<CHANGES
idvera ($version) unstable; urgency=medium

  * Built from the Idvera source tree; its history tells the changes.

 -- Idvera developers <idvera@example.org>  $when
CHANGES

for pkg in "${packages[@]}"; do
    dest=debian/$pkg
    DESTDIR=$work/$dest cmake --install "$build" --component "$pkg" --prefix /usr --strip >/dev/null
    doc=$dest/usr/share/doc/$pkg
    mkdir -p "$doc" "$dest/DEBIAN"
    cp "$root/packaging/debian/copyright" "$doc/"
    gzip -9n <debian/changelog >"$doc/changelog.gz"
    find "$dest/usr/share/man" -type f -name '*.[0-9]' -exec gzip -9n {} + 2>/dev/null || true
    # files and folders as Debian wants them whatever the umask: folders and programs 755, the rest
    # 644 (shared libraries too: they are mapped, not run)
    find "$dest" -type d -exec chmod 755 {} +
    find "$dest" -type f -exec chmod 644 {} +
    for program in "$dest/usr/bin/idvera" "$dest/usr/lib/idvera/idvera" "$dest/usr/lib/idvera/idvera-card"; do
        [ ! -f "$program" ] || chmod 755 "$program"
    done
    echo "misc:Depends=" >"debian/$pkg.substvars"
done

# The compiler's notes go, as Debian's own packages have them (cmake --install --strip kept them).
find debian -type f \( -name '*.so*' -o -path '*/usr/lib/idvera/idvera*' \) -print0 |
    xargs -0 strip --remove-section=.comment --remove-section=.note

# libnationality1: its symbols, checked against the library's exports (any difference fails), and
# the ldconfig trigger for a library in the system's folder.
dpkg-gensymbols -plibnationality1 -Pdebian/libnationality1 -v"$version" -c4 -Odebian/libnationality1/DEBIAN/symbols
echo "libnationality 1 libnationality1 (>= $version)" >debian/libnationality1/DEBIAN/shlibs
cp "$root/packaging/debian/libnationality1.triggers" debian/libnationality1/DEBIAN/triggers

# Dependencies from the libraries each binary needs.
mapfile -t idvera_elf < <(find debian/idvera/usr/lib/idvera -maxdepth 1 -type f \( -name idvera -o -name idvera-card -o -name '*.so' \))
dpkg-shlibdeps -Tdebian/idvera.substvars -Sdebian/libnationality1 "${idvera_elf[@]}"
mapfile -t nationality_elf < <(find debian/libnationality1 -type f -name 'libnationality.so.*')
dpkg-shlibdeps -Tdebian/libnationality1.substvars "${nationality_elf[@]}"

for pkg in "${packages[@]}"; do
    dest=debian/$pkg
    dpkg-gencontrol -p"$pkg" -P"$dest" -T"debian/$pkg.substvars"
    (cd "$dest" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | LC_ALL=C sort -z | xargs -0r md5sum >DEBIAN/md5sums)
    chmod 644 "$dest"/DEBIAN/*
    dpkg-deb --root-owner-group -Zxz --build "$dest" "$out" >/dev/null
done
arch=$(dpkg --print-architecture)
for pkg in "${packages[@]}"; do
    echo "$out/${pkg}_${version}_$arch.deb"
done
