#!/usr/bin/env bash
# Checks the sources' layers and format, then builds Skerrow with its tests
# and tools and runs every test three times: in a plain build, in a build under
# AddressSanitizer and UndefinedBehaviorSanitizer, where any report fails
# the test and where the fuzz targets replay their seed corpora as tests
# too, and in a plain build against Qt 6 (build-qt6/, configured first with
# the README's own command), so that the sources keep building and passing
# there. The Qt 6 build runs beside the plain tests, which mostly wait, at a
# lower priority, with a line of progress a minute. Tests that open sockets
# run inside network namespaces of their own (tests/lab/netlab.sh), which
# needs root. Extra arguments go to ctest (for example -R tst_logger).
#
# First of all, before it installs the other packages, it checks that the
# network lab can be made here at all (for example not in a chroot whose root
# is no mount point), and stops with the cause and the remedy when it cannot.
#
# Each test run has a temporary folder of its own (TMPDIR); a folder a test
# leaves there holding nothing but a settings.ini was written after the
# test had removed it, and fails the run.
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

# The network lab, once and first: where it cannot be made (a chroot whose
# root is no mount point, say), every lab test would fail alike and say
# nothing of the cause. Say it instead, as the last stage, before installing
# anything but the ip command it needs.
echo "=== network lab"
if ! command -v ip >/dev/null && ! bash scripts/deps.sh --lab; then
    record "network lab" 0 1 "scripts/deps.sh --lab could not install iproute2"
    finish
fi
if lab_problem=$($sudo bash tests/lab/labcheck.sh 2>&1); then
    record "network lab" 1 0
else
    printf '%s\n' "$lab_problem"
    record "network lab" 0 1 "$(printf '%s\n' "$lab_problem" | tail -n 1)"
    finish
fi
stage_time
summary+=("network lab check: $lap")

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

# build DIR [CMAKE OPTIONS...]: configures and builds one stage's build.
build() {
    local dir=$1
    shift
    # Line tables (-g1) are all a failure's stack trace needs; full debugging
    # information would make the builds a third longer.
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DSKERROW_WERROR=ON \
        "$@" >/dev/null && cmake --build "$dir"
}

# The Qt 6 build, configured first with the README's command exactly as it
# stands there, so that what it tells a user to type is what runs here; then
# with this script's own options (warnings as errors, line tables). The
# benchmarks are built too, as that command builds them, but not run. Started
# beside the plain tests; its output is shown in its own stage.
qt6_readme=(cmake -S . -B build-qt6 -G Ninja -DSKERROW_QT_MAJOR=6)
qt6_flags=(-DSKERROW_QT_MAJOR=6 -DSKERROW_BUILD_BENCH=ON)
qt6_build=""
qt6_progress=""
build_qt6() { "${qt6_readme[@]}" >/dev/null && build build-qt6 "${qt6_flags[@]}"; }
qt6_log=$(mktemp)

# PID: while the Qt 6 build PID runs, prints once a minute how far it is, from
# ninja's last "[N/M]" line in its log, so that the wait for it shows.
progress() {
    local pid=$1 seconds=0 step
    while kill -0 "$pid" 2>/dev/null; do
        sleep 1
        seconds=$((seconds + 1))
        [ $((seconds % 60)) = 0 ] || continue
        step=$(grep -o '^\[[0-9]*/[0-9]*\]' "$qt6_log" | tail -n 1 | tr -d '[]')
        if [ -n "$step" ]; then
            echo "qt6 build: ${step%/*} of ${step#*/} steps ($((seconds / 60)) min)"
        else
            echo "qt6 build: configuring ($((seconds / 60)) min)"
        fi
    done
}

# DIR: why a build in DIR failed, as far as can be told from outside it. A
# full disk fails a build with errors that look like the code's own.
build_failure() {
    local free
    free=$(df -Pm "$1" 2>/dev/null | awk 'NR == 2 { print $4 }')
    if [ -n "$free" ] && [ "$free" -lt 1024 ]; then
        echo "build failed: the disk is nearly full, $free MB free in $(dirname "$(realpath "$1")")"
    else
        echo "build failed"
    fi
}

# FOLDER: the folders a test run left in its temporary FOLDER that hold
# nothing but settings.ini files, one a line.
settings_only() {
    local folder
    for folder in "$1"/*/; do
        [ -d "$folder" ] || continue
        if [ -n "$(find "$folder" -name settings.ini -type f)" ] &&
            [ -z "$(find "$folder" ! -type d ! -name settings.ini)" ]; then
            basename "$folder"
        fi
    done
}

for variant in plain qt6 asan; do
    dir=build
    flags=()
    if [ "$variant" = asan ]; then
        dir=build-asan
        # The benchmarks are built and run from the plain build only.
        flags=(-DSKERROW_ASAN=ON -DSKERROW_BUILD_BENCH=OFF)
    elif [ "$variant" = qt6 ]; then
        dir=build-qt6
    fi
    echo "=== $variant build ($dir)"
    if [ "$variant" = qt6 ] && [ -n "$qt6_build" ]; then
        wait "$qt6_build"
        built=$?
        wait "$qt6_progress"
        cat "$qt6_log"
        stage_time
        s=$(cat "$qt6_log.time" 2>/dev/null || echo 0)
        summary+=("$variant build: $(printf '%d min %02d s' $((s / 60)) $((s % 60))) beside the plain tests, $lap after them")
    else
        if [ "$variant" = qt6 ]; then
            build_qt6
        else
            build "$dir" "${flags[@]}"
        fi
        built=$?
        stage_time
        summary+=("$variant build: $lap")
    fi
    if [ "$built" != 0 ]; then
        record "$variant" 0 1 "$(build_failure "$dir")"
        continue
    fi
    if [ "$variant" = plain ]; then
        (
            renice -n 10 "$BASHPID" >/dev/null
            from=$SECONDS
            build_qt6
            status=$?
            echo $((SECONDS - from)) >"$qt6_log.time"
            exit $status
        ) >"$qt6_log" 2>&1 &
        qt6_build=$!
        progress "$qt6_build" &
        qt6_progress=$!
    fi
    log=$(mktemp)
    tmp=$(mktemp -d "${TMPDIR:-/tmp}/skerrow-tests-XXXXXX")
    (cd "$dir" && $sudo env TMPDIR="$tmp" ctest --output-on-failure -j"$jobs" "$@") 2>&1 | tee "$log"
    total=$(sed -n 's/.*tests passed, [0-9]* tests\{0,1\} failed out of \([0-9]*\).*/\1/p' "$log" | tail -1)
    bad=$(sed -n 's/.*tests passed, \([0-9]*\) tests\{0,1\} failed out of.*/\1/p' "$log" | tail -1)
    names=$(sed -n '/The following tests FAILED:/,$s/^[[:space:]]*[0-9]* - \([^ ]*\) .*/\1/p' "$log" | tr '\n' ' ')
    rm -f "$log"
    left=$(settings_only "$tmp" | tr '\n' ' ')
    $sudo rm -rf "$tmp"
    stage_time
    if [ -n "$left" ]; then
        echo "settings.ini written after its test removed the folder: ${left% }"
    fi
    if [ -z "$total" ]; then
        # ctest ran no test or stopped before its summary.
        record "$variant tests ($lap)" 0 1 "ctest gave no result"
    else
        record "$variant tests ($lap)" $((total - bad)) "$bad" "${names% }"
    fi
    if [ -n "$left" ]; then
        record "$variant temporary folders" 0 1 "settings.ini left behind in: ${left% }"
    fi
done
rm -f "$qt6_log" "$qt6_log.time"

finish
