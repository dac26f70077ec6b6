#!/usr/bin/env bash
# Runs every fuzz target for SECONDS (default 30), two at a time, from our seed corpora.
#   scripts/fuzz.sh [SECONDS] [BUILD_FOLDER]   (folder default build-fuzz, built with IDVERA_FUZZ=ON)
# Inputs found go to BUILD_FOLDER/fuzz/work/<target>; a crash leaves its input in
# BUILD_FOLDER/fuzz/crashes/<target>/ and makes the script fail.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
dir=${2:-build-fuzz}
case "$dir" in /*) ;; *) dir="$root/$dir" ;; esac
if [ ! -d "$dir/fuzz" ]; then
    CC=clang CXX=clang++ bash "$root/scripts/build.sh" "$dir" -DIDVERA_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        >/dev/null || exit 1
fi
cmake --build "$dir" --target idvera_fuzz >/dev/null || exit 1

export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export QT_QPA_PLATFORM=offscreen

run_one() {
    local target=$1 name=${1#fuzz_}
    local work=$dir/fuzz/work/$name crashes=$dir/fuzz/crashes/$name log=$dir/fuzz/$1.log
    mkdir -p "$work" "$crashes"
    "$dir/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
        -print_final_stats=1 -artifact_prefix="$crashes/" "$work" "$root/fuzz/corpus/$name" >"$log" 2>&1
    local rc=$?
    local runs
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
    if [ $rc -eq 0 ]; then
        printf '  %-24s ok      %10s runs in %ss, corpus %s\n' "$target" "${runs:-?}" "$seconds" "$(ls "$work" | wc -l)"
    else
        printf '  %-24s FAILED  (see %s, input in %s)\n' "$target" "$log" "$crashes"
        tail -n 30 "$log" | sed 's/^/    /'
    fi
    return $rc
}

# the executables only: the build keeps generated-code folders named after the targets beside them
targets=$(find "$dir/fuzz" -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x -printf '%f\n' | sort)
echo "Fuzzing $(echo $targets | wc -w) targets for ${seconds}s each, two at a time:"
status=0
set -- $targets
while [ $# -gt 0 ]; do
    run_one "$1" & first=$!
    second=
    if [ $# -gt 1 ]; then run_one "$2" & second=$!; fi
    wait $first || status=1
    [ -n "$second" ] && { wait $second || status=1; }
    shift; [ $# -gt 0 ] && shift
done
exit $status
