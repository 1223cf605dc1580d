#!/usr/bin/env bash
# Checks the sources' layers and format, then builds Skerrow with its tests
# and tools and runs every test three times: in a plain build, in a build under
# AddressSanitizer and UndefinedBehaviorSanitizer, where any report fails
# the test and where the fuzz targets replay their seed corpora as tests
# too, and in a plain build against Qt 6 (build-qt6/, without the benchmarks),
# so that the sources keep building and passing there. The Qt 6 build runs
# beside the plain tests, which mostly wait, at a lower priority. Tests that
# open sockets run inside network namespaces of their own
# (tests/lab/netlab.sh), which needs root. Extra arguments go to ctest
# (for example -R tst_logger).
#
# Before it builds, it checks that the network lab can be made here at all (for
# example not in a chroot whose root is no mount point), and stops with the cause
# and the remedy when it cannot.
#
# Most tests spend their time waiting for devices and time-outs, not
# computing, so ctest runs several at once (SKERROW_TEST_JOBS, default 4);
# each has its own network lab and X display.
#
# The output ends with one summary of every stage with its time and the
# closing line "N passed, N failed", so that a failure is the last thing it
# says.
set -u
cd "$(dirname "$0")/.."
sudo=""
[ "$(id -u)" = 0 ] || sudo="sudo"

summary=()
passed=0
failed=0

jobs=${SKERROW_TEST_JOBS:-4}
started=$SECONDS
stage_started=$SECONDS

# Sets lap to the time since the last call, as "1 min 05 s". Not to be
# called in $(...), whose subshell would keep the new start to itself.
lap=""
stage_time() {
    local s=$((SECONDS - stage_started))
    stage_started=$SECONDS
    lap=$(printf '%d min %02d s' $((s / 60)) $((s % 60)))
}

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
    stage_started=$started
    stage_time
    echo "all stages: $lap"
    echo "$passed passed, $failed failed"
    [ "$failed" = 0 ]
    exit
}

if ! bash scripts/deps.sh; then
    record "installing packages" 0 1 "scripts/deps.sh"
    finish
fi
stage_time
summary+=("installing packages: $lap")

# The sources before any build: every include points down the layers, and
# every file is formatted as .clang-format says.
echo "=== source checks"
if bash scripts/layers.sh; then
    record "layers" 1 0
else
    record "layers" 0 1 "an include points up: see above"
fi
if bash scripts/format.sh; then
    record "format" 1 0
else
    record "format" 0 1 "files off format: see above"
fi
stage_time
summary+=("source checks: $lap")

# The network lab, once: where it cannot be made (a chroot whose root is no
# mount point, say), every lab test would fail alike and say nothing of the
# cause. Say it instead, as the last stage, and build nothing.
echo "=== network lab"
if lab_problem=$($sudo bash tests/lab/labcheck.sh 2>&1); then
    record "network lab" 1 0
else
    printf '%s\n' "$lab_problem"
    record "network lab" 0 1 "$(printf '%s\n' "$lab_problem" | tail -n 1)"
    finish
fi

# build DIR [CMAKE OPTIONS...]: configures and builds one stage's build.
build() {
    local dir=$1
    shift
    # Line tables (-g1) are all a failure's stack trace needs; full debugging
    # information would make the builds a third longer.
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DSKERROW_WERROR=ON \
        "$@" >/dev/null && cmake --build "$dir"
}

# The Qt 6 build: its tests need neither the benchmarks nor (outside the
# sanitizer build) the fuzz targets. Started beside the plain tests; its
# output is shown in its own stage.
qt6_flags=(-DSKERROW_QT_MAJOR=6 -DSKERROW_BUILD_BENCH=OFF)
qt6_build=""
qt6_log=$(mktemp)

for variant in plain qt6 asan; do
    dir=build
    flags=()
    if [ "$variant" = asan ]; then
        dir=build-asan
        # The benchmarks are built and run from the plain build only.
        flags=(-DSKERROW_ASAN=ON -DSKERROW_BUILD_BENCH=OFF)
    elif [ "$variant" = qt6 ]; then
        dir=build-qt6
        flags=("${qt6_flags[@]}")
    fi
    echo "=== $variant build ($dir)"
    if [ "$variant" = qt6 ] && [ -n "$qt6_build" ]; then
        wait "$qt6_build"
        built=$?
        cat "$qt6_log"
        stage_time
        s=$(cat "$qt6_log.time" 2>/dev/null || echo 0)
        summary+=("$variant build: $(printf '%d min %02d s' $((s / 60)) $((s % 60))) beside the plain tests, $lap after them")
    else
        build "$dir" "${flags[@]}"
        built=$?
        stage_time
        summary+=("$variant build: $lap")
    fi
    if [ "$built" != 0 ]; then
        record "$variant" 0 1 "build failed"
        continue
    fi
    if [ "$variant" = plain ]; then
        (
            renice -n 10 "$BASHPID" >/dev/null
            from=$SECONDS
            build build-qt6 "${qt6_flags[@]}"
            status=$?
            echo $((SECONDS - from)) >"$qt6_log.time"
            exit $status
        ) >"$qt6_log" 2>&1 &
        qt6_build=$!
    fi
    log=$(mktemp)
    (cd "$dir" && $sudo ctest --output-on-failure -j"$jobs" "$@") 2>&1 | tee "$log"
    total=$(sed -n 's/.*tests passed, [0-9]* tests\{0,1\} failed out of \([0-9]*\).*/\1/p' "$log" | tail -1)
    bad=$(sed -n 's/.*tests passed, \([0-9]*\) tests\{0,1\} failed out of.*/\1/p' "$log" | tail -1)
    names=$(sed -n '/The following tests FAILED:/,$s/^[[:space:]]*[0-9]* - \([^ ]*\) .*/\1/p' "$log" | tr '\n' ' ')
    rm -f "$log"
    stage_time
    if [ -z "$total" ]; then
        # ctest ran no test or stopped before its summary.
        record "$variant tests ($lap)" 0 1 "ctest gave no result"
    else
        record "$variant tests ($lap)" $((total - bad)) "$bad" "${names% }"
    fi
done
rm -f "$qt6_log" "$qt6_log.time"

finish
