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

# A string literal holding a statement: it starts with one of SQL's verbs, or holds one of the
# phrases only statements have.
statement='"[[:space:]]*(select|insert|delete|update|replace|pragma|create|drop|alter|vacuum|with[[:space:]]+recursive)[[:space:]]'
phrase='"[^"]*\b(insert[[:space:]]+into|delete[[:space:]]+from|select[[:space:]][^"]*[[:space:]]from[[:space:]]|update[[:space:]]+[a-z_]+[[:space:]]+set[[:space:]]|pragma[[:space:]]+[a-z_]+|(create|drop)[[:space:]]+(table|view|index|trigger)|alter[[:space:]]+table|order[[:space:]]+by[[:space:]])'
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
