#!/usr/bin/env bash
# Runs the plain and the sanitizer test suites RUNS times (default 5) while
# other processes keep every core busy, and prints each test's passes out of
# RUNS. A test that depends on the machine's pace shows here as fewer passes
# than runs.
#
#   bash scripts/stress-tests.sh [RUNS] [CTEST ARGS...]
#
# Builds as scripts/test.sh does (build/ and build-asan/), then runs ctest in
# both, RUNS times, with as many busy loops as cores beside it. Needs root, as
# the tests do. The exit status is 1 when any test failed in any run.
set -u
cd "$(dirname "$0")/.."

runs=5
if [[ "${1:-}" =~ ^[0-9]+$ ]]; then
    runs=$1
    shift
fi
jobs=${SKERROW_TEST_JOBS:-4}
sudo=""
[ "$(id -u)" = 0 ] || sudo="sudo"

bash scripts/deps.sh || exit 1
flags=(-G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DSKERROW_WERROR=ON)
cmake -S . -B build "${flags[@]}" >/dev/null && cmake --build build || exit 1
cmake -S . -B build-asan "${flags[@]}" -DSKERROW_ASAN=ON -DSKERROW_BUILD_BENCH=OFF >/dev/null \
    && cmake --build build-asan || exit 1

busy=()
stop_busy() {
    [ ${#busy[@]} -gt 0 ] && kill "${busy[@]}" 2>/dev/null
    busy=()
}
trap stop_busy EXIT
trap 'exit 130' INT TERM HUP
for _ in $(seq "$(nproc)"); do
    # A loop of the shell's own: nothing to install, and it never sleeps.
    bash -c 'while :; do :; done' &
    busy+=($!)
done

results=$(mktemp -d)
for run in $(seq "$runs"); do
    for dir in build build-asan; do
        echo "=== run $run of $runs: $dir (cores kept busy by ${#busy[@]} loops)"
        log="$results/$dir-$run.log"
        (cd "$dir" && $sudo ctest --output-on-failure -j"$jobs" "$@") >"$log" 2>&1
        # "  12/46 Test #16: tst_x ......   Passed    5.20 sec"
        sed -n 's/^ *[0-9]*\/[0-9]* *Test *#[0-9]*: \([^ ]*\) \.*[ *]*\([A-Za-z]*\).*/\1 \2/p' "$log" \
            | sed "s/^/$dir /" >>"$results/outcomes"
        grep -E 'tests passed|FAILED|Failed|Timeout|Exception' "$log" | sed 's/^/    /' | head -20
    done
done
stop_busy

echo
echo "=== Passes out of $runs runs, cores kept busy"
status=0
for dir in build build-asan; do
    echo "$dir:"
    while read -r name; do
        good=$(grep -c "^$dir $name Passed$" "$results/outcomes")
        mark=""
        if [ "$good" != "$runs" ]; then
            mark="   <- failed $((runs - good))"
            status=1
        fi
        printf '  %-32s %d/%d%s\n' "$name" "$good" "$runs" "$mark"
    done < <(awk -v d="$dir" '$1 == d {print $2}' "$results/outcomes" | sort -u)
done
echo "logs of every run: $results"
exit $status
