#!/usr/bin/env bash
# Builds Skerrow and starts it. It searches the networks of this PC for
# devices as soon as it starts.
set -eu
cd "$(dirname "$0")/.."
bash scripts/deps.sh --run
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKERROW_BUILD_TESTS=OFF
cmake --build build-release --target skerrow
exec ./build-release/skerrow
