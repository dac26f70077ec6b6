#!/usr/bin/env bash
# Sets up this machine, builds and runs every test.
#   scripts/test.sh          everything (the CI command): the plain suite, the Debian packages
#                            (built, installed and run: tests/packaging), the soak and the
#                            crash-consistency runs (in the background while the sanitizer build
#                            compiles), the suite under AddressSanitizer and UndefinedBehaviorSanitizer
#                            (build-asan), and every fuzz target for 30 s (build-fuzz)
#   scripts/test.sh --quick  the fast unit tests only, in the existing build folder
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
quick=0
[ "${1:-}" = "--quick" ] && quick=1
# A crashed test is reported by its output (and the sanitizers' stacks); the test library's own
# debugger run can leave a crashed test stopped until its time-out.
export QTEST_DISABLE_STACK_DUMP=1

# No SQL outside the store: found before anything is built.
bash scripts/check-sql-in-store.sh
bash scripts/setup-deps.sh
bash scripts/build.sh build

status=0
if [ $quick -eq 1 ]; then
    ctest --test-dir build --output-on-failure -j2 -LE slow || status=$?
    exit $status
fi

declare -A result
declare -a stages
record() {  # record STAGE EXIT_CODE
    stages+=("$1")
    if [ "$2" -eq 0 ]; then result[$1]=passed; else result[$1]="FAILED ($2)"; status=1; fi
}
seconds() { echo $(( $(date +%s) - $1 )); }

t=$(date +%s)
rc=0; ctest --test-dir build --output-on-failure -j2 -LE 'soak|hardening|package' || rc=$?
record "plain suite ($(seconds $t) s)" $rc

# The Debian packages from the build just tested: built, checked with lintian, installed with apt,
# run by an unprivileged user, removed (tests/packaging/install-test.sh).
t=$(date +%s)
rc=0; ctest --test-dir build --output-on-failure -L package || rc=$?
record "packages: build, lintian, install, run ($(seconds $t) s)" $rc

# The soak and the crash-consistency runs go at the program's own pace, mostly waiting: they share
# the machine with the builds.
soak_log=build/soak.log
t_soak=$(date +%s)
ctest --test-dir build --output-on-failure -j2 -L 'soak|hardening' -V >"$soak_log" 2>&1 &
soak_pid=$!

t=$(date +%s)
rc=0; nice bash scripts/build.sh build-asan -DIDVERA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug || rc=$?
record "sanitizer build ($(seconds $t) s)" $rc
t=$(date +%s)
rc=0
# only the fuzz targets and the rooms they link, not the program
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DIDVERA_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null \
    && nice cmake --build build-fuzz -j"$(nproc)" --target idvera_fuzz || rc=$?
record "fuzz build ($(seconds $t) s)" $rc

rc=0; wait $soak_pid || rc=$?
grep -E '^[0-9]+: (QINFO|FAIL|   Loc)|tests passed' "$soak_log" | sed 's/^[0-9]*: //' || true
[ $rc -eq 0 ] || tail -n 40 "$soak_log"
record "soak (1000 cards) and 50 kills ($(seconds $t_soak) s)" $rc

if [ -d build-asan/tests ]; then
    t=$(date +%s)
    # (no strict_string_checks: the X keyboard library reads a keymap name with strndup past its end)
    export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1
    export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
    export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
    # everything but the long runs of the real program and the Windows cross-builds
    rc=0; ctest --test-dir build-asan --output-on-failure -j2 -LE 'soak|hardening|windows|package' || rc=$?
    # a report that did not end its test still counts
    if grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error:' build-asan/Testing/Temporary/LastTest.log; then
        echo "Sanitizer reports found in build-asan/Testing/Temporary/LastTest.log"
        [ $rc -ne 0 ] || rc=1
    fi
    unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS
    record "sanitizer suite ($(seconds $t) s)" $rc
fi

if [ -d build-fuzz/fuzz ]; then
    t=$(date +%s)
    rc=0; bash scripts/fuzz.sh 30 build-fuzz || rc=$?
    record "fuzzing, 30 s per target ($(seconds $t) s)" $rc
fi

echo
echo "Summary:"
passed=0
failed=0
for s in "${stages[@]}"; do
    printf '  %-50s %s\n' "$s" "${result[$s]}"
    if [ "${result[$s]}" = passed ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
done
echo "stages: $passed passed, $failed failed"
exit $status
