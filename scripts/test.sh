#!/usr/bin/env bash
# Builds Skerrow with its tests and tools and runs every test twice: in a
# plain build, then in a build under AddressSanitizer and
# UndefinedBehaviorSanitizer, where any report fails the test. Tests that open
# sockets run inside network namespaces of their own (tests/lab/netlab.sh),
# which needs root. Extra arguments go to ctest (for example -R tst_logger).
# Last, without ctest arguments, the fuzz targets run once over their seed
# corpora (scripts/fuzz.sh --replay, a clang build of its own in build-fuzz/).
set -eu
cd "$(dirname "$0")/.."
bash scripts/deps.sh
sudo=""
[ "$(id -u)" = 0 ] || sudo="sudo"

status=0
for variant in plain asan; do
    dir=build
    flags=()
    if [ "$variant" = asan ]; then
        dir=build-asan
        flags=(-DSKERROW_ASAN=ON)
    fi
    echo "=== $variant build ($dir)"
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${flags[@]}" >/dev/null
    cmake --build "$dir"
    (cd "$dir" && $sudo ctest --output-on-failure -j2 "$@") || status=1
done

if [ $# -eq 0 ]; then
    echo "=== fuzz targets over their seed corpora (build-fuzz)"
    bash scripts/fuzz.sh --replay || status=1
fi
exit $status
