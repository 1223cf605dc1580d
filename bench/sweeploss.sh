#!/usr/bin/env bash
# Devices found through the lab's router when it loses LOSS % of the UDP
# datagrams each way, over SEARCHES searches of the eight routed /24 subnets
# (100 devices each, tools/devemu/routed-load-devices.txt), with one sweep
# round and with the usual number; then the program's CPU time over 60 s of
# idling after a search. Prints figures, asserts nothing.
#
#   sudo bash bench/sweeploss.sh [BUILD-DIR] [LOSS] [SEARCHES]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
loss=${2:-5}
searches=${3:-20}
bench=${SKERROW_BENCH_BIN:-$build/bench/skerrow-bench-sweeploss}
devices=$here/tools/devemu/routed-load-devices.txt
export QT_QPA_PLATFORM=offscreen XDG_DATA_HOME=$(mktemp -d)
trap 'rm -rf "$XDG_DATA_HOME"' EXIT
bash "$here/tests/lab/netlab.sh" --router --loss "$loss" "$bench" found "$devices" "$searches" 1 3
bash "$here/tests/lab/netlab.sh" --router "$bench" idle "$devices" 60
