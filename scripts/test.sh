#!/usr/bin/env bash
# Sets up this machine, builds and runs every test.
#   scripts/test.sh          everything (the CI command)
#   scripts/test.sh --quick  the fast unit tests only, in the existing build folder
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
quick=0
[ "${1:-}" = "--quick" ] && quick=1

bash scripts/setup-deps.sh
bash scripts/build.sh build

status=0
if [ $quick -eq 1 ]; then
    ctest --test-dir build --output-on-failure -j2 -LE slow || status=$?
    exit $status
fi

ctest --test-dir build --output-on-failure -j2 || status=$?
exit $status
