#!/usr/bin/env bash
# Builds Skerrow with its tests and tools and runs every test. Tests that open
# sockets run inside network namespaces of their own (tests/lab/netlab.sh),
# which needs root.
set -eu
cd "$(dirname "$0")/.."
bash scripts/deps.sh
sudo=""
[ "$(id -u)" = 0 ] || sudo="sudo"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug
cmake --build build
cd build
$sudo ctest --output-on-failure -j2 "$@"
