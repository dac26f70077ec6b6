#!/usr/bin/env bash
# Cross-compiles nationality.dll and the load-by-name test for Windows, checks the DLL's export table,
# and runs the test under wine with a throw-away prefix.
#   nationality/windows/check-windows.sh [WORK_FOLDER]
# Needs the Debian packages g++-mingw-w64-x86-64 and wine64.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=${1:-}
own_work=0
if [ -z "$work" ]; then
    work=$(mktemp -d)
    own_work=1
fi
mkdir -p "$work"
work=$(cd "$work" && pwd)
prefix=$(mktemp -d) # wine's own throw-away prefix
cleanup() {
    WINEPREFIX="$prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true
    rm -rf "$prefix"
    [ $own_work -eq 0 ] || rm -rf "$work"
}
trap cleanup EXIT
cc=x86_64-w64-mingw32-gcc
objdump=x86_64-w64-mingw32-objdump
wine=/usr/lib/wine/wine64

# Plain C: libgcc linked in statically so that the DLL needs nothing beyond Windows itself.
flags=(-std=c11 -O2 -Wall -Wextra -static-libgcc)
"$cc" "${flags[@]}" -shared -fvisibility=hidden -DNATIONALITY_BUILDING -I"$root/nationality" \
    -o "$work/nationality.dll" "$root/nationality/Nationality.c" "$root/nationality/CountryTable.c"
"$cc" "${flags[@]}" -o "$work/load-by-name.exe" "$root/tests/nationality/LoadByName.c"

fail() { echo "FAIL: $*" >&2; exit 1; }

# The export table lists exactly one name, undecorated.
dump=$("$objdump" -p "$work/nationality.dll")
exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" | sed -n 's/^\s*\[ *[0-9]*\] //p')
[ "$exports" = "GetChineseSName" ] || fail "DLL exports '$exports', expected only GetChineseSName"
grep -q "^Name .*nationality.dll" <<<"$dump" || fail "export directory does not name nationality.dll"
# Nothing from the compiler's runtime DLLs (libgcc_s, libstdc++, libwinpthread) is needed.
for binary in nationality.dll load-by-name.exe; do
    imports=$("$objdump" -p "$work/$binary" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
    for dll in $imports; do
        case "$dll" in kernel32.dll | msvcrt.dll | api-ms-win-*) ;; *) fail "$binary imports $dll" ;; esac
    done
done
echo "exports: $exports"

[ -x "$wine" ] || fail "$wine missing (Debian package wine64)"
started=$(date +%s)
(cd "$work" && WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY= \
    "$wine" load-by-name.exe nationality.dll) || fail "load-by-name.exe failed under wine"
echo "wine run: $(($(date +%s) - started)) s, prefix created on the way"
