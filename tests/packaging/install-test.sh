#!/usr/bin/env bash
# The packages as a counter's administrator and operator meet them: builds them, checks their
# contents and control data, runs lintian, installs them with apt, starts the installed program as
# an unprivileged user with an empty home folder under an X server of its own on the virtual
# reader, finds the cards read stored in that user's program folder, builds and runs a C program
# against libnationality-dev with pkg-config, and removes the packages again, leaving the user's
# data in place. Installing needs root (CI runs as root): without it the test ends after lintian
# as skipped (exit 77).
#   tests/packaging/install-test.sh [BUILD_FOLDER]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
here=$root/tests/packaging

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
step() {
    echo "== $*"
}

step "building the packages"
mapfile -t debs < <(bash "$root/scripts/package.sh" "$build" | grep '\.deb$')
[ ${#debs[@]} -eq 3 ] || fail "package.sh named ${#debs[@]} packages"
for deb in "${debs[@]}"; do
    [ -f "$deb" ] || fail "$deb was not written"
done
idvera_deb=${debs[0]}
lib_deb=${debs[1]}
dev_deb=${debs[2]}
version=$(dpkg-deb -f "$idvera_deb" Version)
[ "$version" = "$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")" ] ||
    fail "package version $version is not the project's"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)

work=$(mktemp -d)
chmod 755 "$work"
user=
installed=0
session=
cleanup() {
    if [ -n "$session" ]; then
        kill -- "-$session" 2>/dev/null || true
    fi
    if [ $installed -eq 1 ]; then
        rm -f /usr/lib/idvera/vendor/libWltRS.so
        apt-get remove -y -qq idvera libnationality-dev libnationality1 >/dev/null 2>&1 || true
    fi
    [ -z "$user" ] || userdel "$user" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

step "contents and control data"
list() {  # the paths a package holds, one per line, with " -> target" for links
    dpkg-deb -c "$1" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); sub(/^\.\//, "/"); print }'
}
expect_paths() {  # expect_paths DEB PATH...
    local deb=$1
    shift
    local contents
    contents=$(list "$deb")
    for p in "$@"; do
        grep -qxF -- "$p" <<<"$contents" || fail "$(basename "$deb") lacks $p"
    done
}
expect_paths "$idvera_deb" /usr/bin/idvera "/usr/bin/idvera-card -> ../lib/idvera/idvera-card" \
    /usr/lib/idvera/idvera /usr/lib/idvera/idvera-card /usr/lib/idvera/libsdtapi.so /usr/lib/idvera/libWltRS.so \
    /usr/lib/idvera/libID_FprCap.so /usr/lib/idvera/qlid.mdb /usr/lib/idvera/Printefr1.fr3 \
    /usr/lib/idvera/Printefr2.fr3 /usr/lib/idvera/Printefr3.fr3 /usr/lib/idvera/Printefr5.fr3 \
    /usr/lib/idvera/vendor/README.txt /usr/share/applications/cn.quellry.idvera.desktop \
    /usr/share/metainfo/cn.quellry.idvera.metainfo.xml /usr/share/icons/hicolor/16x16/apps/idvera.png \
    /usr/share/icons/hicolor/48x48/apps/idvera.png /usr/share/icons/hicolor/256x256/apps/idvera.png \
    /usr/share/man/man1/idvera.1.gz /usr/share/man/man1/idvera-card.1.gz /lib/udev/rules.d/70-idvera.rules \
    /usr/share/doc/idvera/copyright /usr/share/doc/idvera/changelog.gz /usr/share/idvera/demo/foreigner-smith.id2
expect_paths "$lib_deb" "/usr/lib/$multiarch/libnationality.so.1.0.0" \
    "/usr/lib/$multiarch/libnationality.so.1 -> libnationality.so.1.0.0"
expect_paths "$dev_deb" /usr/include/nationality/Nationality.h \
    "/usr/lib/$multiarch/libnationality.so -> libnationality.so.1" "/usr/lib/$multiarch/pkgconfig/nationality.pc"
# each file in one package only: the library package holds no link library, the program no library of ours
! list "$lib_deb" | grep -qE '\.so$|/include/' || fail "libnationality1 holds development files"
! list "$idvera_deb" | grep -q nationality || fail "idvera holds the nationality library"
# nothing under /usr/local, nothing writable by others, everything root's
for deb in "${debs[@]}"; do
    ! dpkg-deb -c "$deb" | grep -q '/usr/local' || fail "$(basename "$deb") installs into /usr/local"
    ! dpkg-deb -c "$deb" | awk '$1 !~ /^l/ && substr($1, 9, 1) == "w"' | grep . || fail "$(basename "$deb"): writable by others"
    ! dpkg-deb -c "$deb" | awk '$2 != "root/root"' | grep . || fail "$(basename "$deb"): files not root's"
done

depends=$(dpkg-deb -f "$idvera_deb" Depends)
for d in "libnationality1 (>= 1.3.24)" libqt6widgets6 libqt6sql6 libqt6sql6-sqlite libasound2 libc6; do
    grep -qF -- "$d" <<<"$depends" || fail "idvera does not depend on $d: $depends"
done
# The central database's driver is recommended, not required: a counter without it runs on alone.
dpkg-deb -f "$idvera_deb" Recommends | grep -qF libqt6sql6-psql || fail "idvera does not recommend libqt6sql6-psql"
[ "$(dpkg-deb -f "$dev_deb" Depends)" = "libnationality1 (= $version)" ] || fail "libnationality-dev's Depends: $(dpkg-deb -f "$dev_deb" Depends)"
dpkg-deb -I "$lib_deb" symbols | grep -q "GetChineseSName@NATIONALITY_1" || fail "libnationality1 has no symbols file"
dpkg-deb -I "$lib_deb" triggers | grep -qx "activate-noawait ldconfig" || fail "libnationality1 does not run ldconfig"
[ "$(dpkg-deb -f "$idvera_deb" Architecture)" = "$(dpkg --print-architecture)" ] || fail "idvera's architecture"

# No path of this build in what is shipped: no RUNPATH but $ORIGIN-relative ones, no file that
# names the source or build folder.
for deb in "${debs[@]}"; do
    tree=$work/tree-$(basename "$deb" .deb)
    dpkg-deb -x "$deb" "$tree"
    while IFS= read -r -d '' f; do
        head -c 4 "$f" | grep -q 'ELF' || continue
        runpath=$(readelf -d "$f" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
        tr ':' '\n' <<<"$runpath" | grep -v '^$' | grep -qv '^\$ORIGIN' &&
            fail "${f#"$tree"} has RUNPATH $runpath"
    done < <(find "$tree" -type f -print0)
    if grep -rlaF -e "$root" -e "$build" "$tree" | grep .; then
        fail "these files name the build folder $build or the source folder $root"
    fi
done
tree=$work/tree-$(basename "$idvera_deb" .deb)
desktop-file-validate "$tree/usr/share/applications/cn.quellry.idvera.desktop" || fail "desktop entry"
grep -qx "Categories=Office;" "$tree/usr/share/applications/cn.quellry.idvera.desktop" || fail "desktop entry's category"
appstreamcli validate --no-net "$tree/usr/share/metainfo/cn.quellry.idvera.metainfo.xml" >/dev/null || fail "AppStream metadata"
for page in idvera idvera-card; do
    [ -n "$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$tree/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)" ] &&
        fail "manual page $page has warnings"
done

step "lintian"
lintian_out=$work/lintian.txt
lintian --tag-display-limit 0 "${debs[@]}" >"$lintian_out" 2>&1 || true
cat "$lintian_out"
! grep -q '^E: ' "$lintian_out" || fail "lintian reports errors"

if [ "$(id -u)" -ne 0 ]; then
    echo "not root: installing and running the packages skipped"
    exit 77
fi

step "apt install"
installed=1
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${debs[@]}" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; fail "apt-get install"; }
for pkg in idvera libnationality1 libnationality-dev; do
    [ "$(dpkg-query -W -f='${Version}' "$pkg")" = "$version" ] || fail "$pkg $version not installed"
done

step "the installed program, run by a user with an empty home folder"
user=idvera-t$$
home=$work/home
sim=$work/sim
mkdir -p "$home" "$sim" "$work/tmp" "$work/run" "$work/cards" "$work/other" "$work/out"
useradd --no-create-home --home-dir "$home" --shell /bin/sh "$user"
chown "$user:" "$home" "$sim" "$work/tmp" "$work/run" "$work/cards" "$work/other" "$work/out"
chmod 700 "$home" "$work/run"
cp "$root/scripts/with-xvfb.sh" "$here/user-session.sh" "$work/"
chmod 755 "$work/with-xvfb.sh" "$work/user-session.sh"
folder=$home/.local/share/idvera

as_user() {  # as_user [VAR=VALUE...] COMMAND...: a login-like environment, nothing of ours
    runuser -u "$user" -- env -i HOME="$home" USER="$user" LOGNAME="$user" PATH=/usr/bin:/bin \
        LANG=C.UTF-8 TMPDIR="$work/tmp" XDG_RUNTIME_DIR="$work/run" IDVERA_SIM_DIR="$sim" "$@"
}
make_card() {  # make_card NAME NUMBER FILE
    as_user idvera-card make --name "$1" --sex 1 --nation 01 --birth 19900307 --address 北京市东城区景山前街4号 \
        --id "$2" --issuer 北京市公安局东城分局 --begin 20150520 --end 20350520 --photo synthetic:1 -o "$3" ||
        fail "idvera-card make"
}
run_session() {  # run_session CARD NUMBER FOLDER REPORT [VAR=VALUE...]
    local card=$1 number=$2 dir=$3 report=$4
    shift 4
    setsid runuser -u "$user" -- env -i HOME="$home" USER="$user" LOGNAME="$user" PATH=/usr/bin:/bin \
        LANG=C.UTF-8 TMPDIR="$work/tmp" XDG_RUNTIME_DIR="$work/run" IDVERA_SIM_DIR="$sim" "$@" \
        "$work/with-xvfb.sh" "$work/user-session.sh" "$card" "$number" "$dir" "$report" &
    session=$!
    wait "$session" || fail "the card $number was not stored in $dir"
    session=
}
count() {  # count DATABASE: the holders stored
    sqlite3 -readonly "$1" "SELECT COUNT(*) FROM citizen"
}

# The shipped database holds no one, whatever runs from the build folder stored in its own copy.
[ "$(count /usr/lib/idvera/qlid.mdb)" = 0 ] || fail "the package ships $(count /usr/lib/idvera/qlid.mdb) holders"

make_card 张伟 11010119900307002X "$work/cards/first.id2"
make_card 李明 110101199003070046 "$work/cards/second.id2"
make_card 王芳 110101199003070062 "$work/cards/third.id2"

# First start: the folder is made, private, and filled from the installed files.
run_session "$work/cards/first.id2" 11010119900307002X "$folder" "$work/out/first.maps"
[ "$(stat -c %a "$folder")" = 700 ] || fail "the program folder is open to others: $(stat -c %a "$folder")"
[ "$(stat -c %U "$folder/qlid.mdb")" = "$user" ] || fail "qlid.mdb does not belong to the user"
for f in Printefr1.fr3 Printefr2.fr3 Printefr3.fr3 Printefr5.fr3; do
    cmp -s "/usr/lib/idvera/$f" "$folder/$f" || fail "$f not copied into the program folder"
done
printf '%s\n' /usr/lib/idvera/libWltRS.so /usr/lib/idvera/libsdtapi.so | cmp -s - "$work/out/first.maps" ||
    fail "first start loaded: $(cat "$work/out/first.maps")"
[ "$(count "$folder/qlid.mdb")" = 1 ] || fail "first start: $(count "$folder/qlid.mdb") holders stored"

# A vendor's libraries: the user's own reader library, a photo decoder for every user; a newer
# version's templates: taken where the user has not changed them, the user's own kept.
as_user cp /usr/lib/idvera/libsdtapi.so "$folder/libsdtapi.so"
cp /usr/lib/idvera/libWltRS.so /usr/lib/idvera/vendor/libWltRS.so
as_user sh -c "echo '<!-- ours -->' >>'$folder/Printefr1.fr3'"
echo '<!-- newer -->' >>/usr/lib/idvera/Printefr1.fr3
echo '<!-- newer -->' >>/usr/lib/idvera/Printefr2.fr3
run_session "$work/cards/second.id2" 110101199003070046 "$folder" "$work/out/second.maps"
printf '%s\n' "$folder/libsdtapi.so" /usr/lib/idvera/vendor/libWltRS.so | cmp -s - "$work/out/second.maps" ||
    fail "with vendor libraries loaded: $(cat "$work/out/second.maps")"
[ "$(count "$folder/qlid.mdb")" = 2 ] || fail "second start: $(count "$folder/qlid.mdb") holders stored"
tail -n1 "$folder/Printefr1.fr3" | grep -qx '<!-- ours -->' || fail "the user's own template was replaced"
cmp -s /usr/lib/idvera/Printefr2.fr3 "$folder/Printefr2.fr3" || fail "the newer template was not taken"
rm /usr/lib/idvera/vendor/libWltRS.so "$folder/libsdtapi.so"

# IDVERA_HOME still names the program folder.
run_session "$work/cards/third.id2" 110101199003070062 "$work/other" "$work/out/third.maps" IDVERA_HOME="$work/other"
[ "$(count "$work/other/qlid.mdb")" = 1 ] || fail "IDVERA_HOME: $(count "$work/other/qlid.mdb") holders stored"
[ "$(count "$folder/qlid.mdb")" = 2 ] || fail "IDVERA_HOME: the user's own folder changed"

step "the card tool and libnationality-dev"
as_user idvera-card show /usr/share/idvera/demo/foreigner-smith.id2 | grep -q "加拿大/CAN" ||
    fail "the installed card tool found no nationality name"
cat >"$work/lookup.c" <<'C'
#include <Nationality.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv)
{
    char name[64];
    memset(name, 0, sizeof name);
    if (argc != 2 || GetChineseSName(argv[1], name) != 0)
        return 1;
    puts(name);
    return 0;
}
C
# shellcheck disable=SC2046 # pkg-config's words are separate arguments
cc -Wall -Werror -o "$work/lookup" "$work/lookup.c" $(pkg-config --cflags --libs nationality) || fail "compiling against libnationality-dev"
[ "$("$work/lookup" CAN | iconv -f GBK -t UTF-8)" = "加拿大" ] || fail "lookup of CAN"
readelf -V "$work/lookup" | grep -q "Name: NATIONALITY_1" || fail "the program does not name the interface version"
[ "$(pkg-config --modversion nationality)" = "$version" ] || fail "pkg-config version"

step "apt remove"
DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq idvera libnationality-dev libnationality1 >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; fail "apt-get remove"; }
installed=0
for p in /usr/bin/idvera /usr/bin/idvera-card /usr/lib/idvera "/usr/lib/$multiarch/libnationality.so.1"; do
    [ ! -e "$p" ] || fail "$p left after removal"
done
[ "$(count "$folder/qlid.mdb")" = 2 ] || fail "the user's records went with the packages"
echo "packages built, checked, installed, run and removed"
