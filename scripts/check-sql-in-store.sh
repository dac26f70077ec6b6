#!/usr/bin/env bash
# The store owns every statement: no SQL text, no query object and no connection by name in the
# other rooms of the program. Lists what it finds and fails; silent and 0 when there is none.
#   scripts/check-sql-in-store.sh [SOURCE_ROOT]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"
rooms=(app card settings query reports fill fingerprint service platform nationality)
dirs=()
for room in "${rooms[@]}"; do [ -d "$room" ] && dirs+=("$room"); done
# (grep -r without a folder would search the whole tree)
[ ${#dirs[@]} -gt 0 ] || exit 0

# A string literal holding a statement: it starts the way statements start (also the first line
# of one written over several), or holds a phrase only statements have. English texts such as
# "Select a reader" or "Update failed" are not statements.
s='[[:space:]]'
name='[a-z_][a-z_0-9.]*'
statement="\"$s*(select$s+(\\*|distinct$s|count$s*\\(|$name$s*,|$name$s+(as|from)$s)|insert$s+into$s|delete$s+from$s|update$s+$name$s+set$s|pragma$s+$name|(create|drop)$s+(unique$s+)?(table|view|index|trigger)$s|alter$s+table$s|vacuum($s|\")|with$s+recursive$s)"
phrase="\"[^\"]*\\b(insert$s+into$s+$name|delete$s+from$s+$name|select$s[^\"]*${s}from$s+$name|update$s+$name$s+set$s|order$s+by$s)"
# Running statements, or reaching a database by its connection name.
access='\bQSqlQuery\b|QSqlDatabase::(database|addDatabase|removeDatabase)\b'

found=$(grep -rnIE --include='*.cpp' --include='*.h' --include='*.c' -i -e "$statement" -e "$phrase" "${dirs[@]}" || true)
found+=$(grep -rnIE --include='*.cpp' --include='*.h' --include='*.c' -e "$access" "${dirs[@]}" | sed 's/^/\n/' || true)
found=$(printf '%s\n' "$found" | sed '/^$/d' | sort -u)
if [ -n "$found" ]; then
    echo "SQL outside store/ (the store owns every statement; ask it instead):" >&2
    printf '%s\n' "$found" >&2
    exit 1
fi
