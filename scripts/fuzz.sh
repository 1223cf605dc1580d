#!/usr/bin/env bash
# Fuzzes the device families' decoders with libFuzzer (the targets are in
# fuzz/). Builds them with clang++ in build-fuzz/, then:
#
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]   fuzz each target for SECONDS (default 60), one after another
#   bash scripts/fuzz.sh --replay [TARGET...]    run each target once over its seed corpus (quick, for CI)
#
# Inputs the fuzzer finds go to fuzz-out/corpus/<target>/ (the seeds in
# fuzz/corpus/ are only read), crash, leak and time-out files to
# fuzz-out/<target>/, each run's output to fuzz-out/<target>.log. A target
# with a dictionary (fuzz/<target>.dict) is given it. The exit status is 1
# when any target found something, or when libFuzzer stopped looking for
# leaks in one: it does so after a thousand inputs that each left more
# allocations than frees, and a target that keeps memory from one input to
# the next is a defect of the target that would hide real leaks.
#
# The targets open no sockets; where possible they run in a network namespace
# of their own all the same, so that nothing could reach this PC's networks.
set -eu
cd "$(dirname "$0")/.."

seconds=60
replay=0
if [ "${1:-}" = "--replay" ]; then
    replay=1
    shift
elif [[ "${1:-}" =~ ^[0-9]+$ ]]; then
    seconds=$1
    shift
fi

bash scripts/deps.sh
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSKERROW_WERROR=ON -DCMAKE_CXX_COMPILER=clang++ \
    -DSKERROW_FUZZ=ON -DSKERROW_BUILD_TESTS=OFF >/dev/null
cmake --build build-fuzz --target fuzzers

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for dir in fuzz/corpus/*/; do
        targets+=("$(basename "$dir")")
    done
fi

isolate=()
if unshare -n true 2>/dev/null; then
    isolate=(unshare -n)
fi

# A smaller quarantine than the default keeps long runs from growing to
# gigabytes on a shared machine.
export ASAN_OPTIONS=abort_on_error=1:quarantine_size_mb=64 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$(pwd)/fuzz/lsan.supp:print_suppressions=0
mkdir -p fuzz-out
found=0
for t in "${targets[@]}"; do
    binary=build-fuzz/fuzz/$t
    if [ ! -x "$binary" ]; then
        echo "$t: no such fuzz target"
        found=1
        continue
    fi
    log=fuzz-out/$t.log
    mkdir -p "fuzz-out/$t" "fuzz-out/corpus/$t"
    if [ $replay = 1 ]; then
        args=(-runs=0 "fuzz/corpus/$t")
    else
        args=(-max_total_time="$seconds" -timeout=10 "fuzz-out/corpus/$t" "fuzz/corpus/$t")
        if [ -f "fuzz/$t.dict" ]; then
            args=(-dict="fuzz/$t.dict" "${args[@]}")
        fi
    fi
    stamp=fuzz-out/$t/.started
    touch "$stamp"
    status=0
    "${isolate[@]}" "$binary" -print_final_stats=1 -artifact_prefix="fuzz-out/$t/" "${args[@]}" >"$log" 2>&1 || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    artifacts=$(find "fuzz-out/$t" -maxdepth 1 -type f -newer "$stamp" ! -name .started | sort)
    # libFuzzer's own words when it gives up looking for leaks after each
    # input; the run goes on and ends with status 0.
    leaks_unchecked=0
    if grep -q '^INFO: libFuzzer disabled leak detection' "$log"; then
        leaks_unchecked=1
        found=1
    fi
    if [ $status = 0 ] && [ -z "$artifacts" ]; then
        if [ $leaks_unchecked = 0 ]; then
            echo "$t: ${runs:-?} executions, nothing found"
        else
            echo "$t: ${runs:-?} executions, nothing found, but LEAK DETECTION TURNED OFF by libFuzzer: the target" \
                "keeps memory from one input to the next (log $log)"
        fi
    else
        found=1
        echo "$t: ${runs:-?} executions, FOUND something (exit status $status, log $log)"
        grep -E '^(fuzz check failed|==[0-9]+==ERROR|SUMMARY)' "$log" | sed 's/^/    /' || true
        for a in $artifacts; do
            echo "    input: $a"
        done
        if [ $leaks_unchecked = 1 ]; then
            echo "    and libFuzzer turned leak detection off: the target keeps memory from one input to the next"
        fi
    fi
done
exit $found
