#!/usr/bin/env bash
# Builds Skerrow with its tests and tools and runs every test twice: in a
# plain build, then in a build under AddressSanitizer and
# UndefinedBehaviorSanitizer, where any report fails the test. Tests that open
# sockets run inside network namespaces of their own (tests/lab/netlab.sh),
# which needs root. Extra arguments go to ctest (for example -R tst_logger).
# Last, without ctest arguments, the fuzz targets run once over their seed
# corpora (scripts/fuzz.sh --replay, a clang build of its own in build-fuzz/).
#
# The output ends with one summary of every stage and the closing line
# "N passed, N failed", so that a failure is the last thing it says.
set -u
cd "$(dirname "$0")/.."
sudo=""
[ "$(id -u)" = 0 ] || sudo="sudo"

summary=()
passed=0
failed=0

# Adds a stage's counts to the summary: NAME PASSED FAILED [FAILED NAMES].
record() {
    local line="$1: $2 passed, $3 failed"
    [ -n "${4:-}" ] && line="$line ($4)"
    summary+=("$line")
    passed=$((passed + $2))
    failed=$((failed + $3))
}

finish() {
    echo
    echo "=== Summary"
    local line
    for line in "${summary[@]}"; do
        echo "$line"
    done
    echo "$passed passed, $failed failed"
    [ "$failed" = 0 ]
    exit
}

if ! bash scripts/deps.sh; then
    record "installing packages" 0 1 "scripts/deps.sh"
    finish
fi

for variant in plain asan; do
    dir=build
    flags=()
    if [ "$variant" = asan ]; then
        dir=build-asan
        flags=(-DSKERROW_ASAN=ON)
    fi
    echo "=== $variant build ($dir)"
    if ! cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSKERROW_WERROR=ON "${flags[@]}" >/dev/null || ! cmake --build "$dir"; then
        record "$variant" 0 1 "build failed"
        continue
    fi
    log=$(mktemp)
    (cd "$dir" && $sudo ctest --output-on-failure -j2 "$@") 2>&1 | tee "$log"
    total=$(sed -n 's/.*tests passed, [0-9]* tests\{0,1\} failed out of \([0-9]*\).*/\1/p' "$log" | tail -1)
    bad=$(sed -n 's/.*tests passed, \([0-9]*\) tests\{0,1\} failed out of.*/\1/p' "$log" | tail -1)
    names=$(sed -n '/The following tests FAILED:/,$s/^[[:space:]]*[0-9]* - \([^ ]*\) .*/\1/p' "$log" | tr '\n' ' ')
    rm -f "$log"
    if [ -z "$total" ]; then
        # ctest ran no test or stopped before its summary.
        record "$variant" 0 1 "ctest gave no result"
    else
        record "$variant" $((total - bad)) "$bad" "${names% }"
    fi
done

if [ $# -eq 0 ]; then
    echo "=== fuzz targets over their seed corpora (build-fuzz)"
    log=$(mktemp)
    bash scripts/fuzz.sh --replay 2>&1 | tee "$log"
    status=${PIPESTATUS[0]}
    good=$(grep -c ', nothing found$' "$log")
    bad=$(grep -E -c ', FOUND something|: no such fuzz target' "$log")
    names=$(grep -E ', FOUND something|: no such fuzz target' "$log" | cut -d: -f1 | tr '\n' ' ')
    rm -f "$log"
    if [ "$status" != 0 ] && [ "$bad" = 0 ]; then
        bad=1
        names="fuzz build failed"
    fi
    record "fuzz replay" "$good" "$bad" "${names% }"
fi
finish
