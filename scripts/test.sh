#!/usr/bin/env bash
# Sets up this machine, builds and runs every test.
#   scripts/test.sh          everything (the CI command): the plain suite, the Debian packages
#                            (built, installed and run: tests/packaging), the soak and the
#                            crash-consistency runs (in the background while the sanitizer build
#                            compiles), the suite under AddressSanitizer and UndefinedBehaviorSanitizer
#                            (build-asan), and every fuzz target for 30 s (build-fuzz)
#   scripts/test.sh --quick  the quick tests only (no slow, soak, crash, package or Windows tests, no
#                            sanitizer or fuzz build), after bringing the existing build folder up to
#                            date: only what changed is compiled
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
# (installs nothing when every listed package is there)
bash scripts/setup-deps.sh

status=0
if [ $quick -eq 1 ]; then
    # a configured folder is only brought up to date (ninja configures again by itself when a
    # CMakeLists.txt changed); a new one is configured first
    if [ -f build/build.ninja ]; then
        cmake --build build -j"$(nproc)"
    else
        bash scripts/build.sh build
    fi
    ctest --test-dir build --output-on-failure -j2 -LE 'slow|soak|hardening|package|windows' || status=$?
    exit $status
fi

declare -A result
declare -a stages
record() {  # record STAGE EXIT_CODE
    stages+=("$1")
    if [ "$2" -eq 0 ]; then result[$1]=passed; else result[$1]="FAILED ($2)"; status=1; fi
}
not_run() {  # not_run STAGE: its build failed, so it fails too
    stages+=("$1")
    result[$1]="NOT RUN (its build failed)"
    status=1
}
seconds() { echo $(( $(date +%s) - $1 )); }

# Each stage's tests run only when the build they test has just succeeded: a folder left by an
# earlier build would test old binaries.
t=$(date +%s)
rc=0; bash scripts/build.sh build || rc=$?
record "build ($(seconds $t) s)" $rc
plain_built=$rc

if [ $plain_built -eq 0 ]; then
    t=$(date +%s)
    rc=0; ctest --test-dir build --output-on-failure -j2 -LE 'soak|hardening|package' || rc=$?
    record "plain suite ($(seconds $t) s)" $rc

    # The Debian packages from the build just tested: built, checked with lintian, installed with
    # apt, run by an unprivileged user, removed (tests/packaging/install-test.sh).
    t=$(date +%s)
    rc=0; ctest --test-dir build --output-on-failure -L package || rc=$?
    record "packages: build, lintian, install, run ($(seconds $t) s)" $rc

    # The soak and the crash-consistency runs go at the program's own pace, mostly waiting: they
    # share the machine with the builds.
    soak_log=build/soak.log
    t_soak=$(date +%s)
    ctest --test-dir build --output-on-failure -j2 -L 'soak|hardening' -V >"$soak_log" 2>&1 &
    soak_pid=$!
fi

t=$(date +%s)
rc=0; nice bash scripts/build.sh build-asan -DIDVERA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug || rc=$?
record "sanitizer build ($(seconds $t) s)" $rc
asan_built=$rc
t=$(date +%s)
rc=0
# only the fuzz targets and the rooms they link, not the program
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DIDVERA_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null \
    && nice cmake --build build-fuzz -j"$(nproc)" --target idvera_fuzz || rc=$?
record "fuzz build ($(seconds $t) s)" $rc
fuzz_built=$rc

if [ $plain_built -eq 0 ]; then
    rc=0; wait $soak_pid || rc=$?
    grep -E '^[0-9]+: (QINFO|FAIL|   Loc)|tests passed' "$soak_log" | sed 's/^[0-9]*: //' || true
    [ $rc -eq 0 ] || tail -n 40 "$soak_log"
    record "soak (1000 cards) and 50 kills ($(seconds $t_soak) s)" $rc
else
    not_run "plain suite, packages, soak"
fi

if [ $asan_built -ne 0 ]; then
    not_run "sanitizer suite"
else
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

if [ $fuzz_built -ne 0 ]; then
    not_run "fuzzing"
else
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
