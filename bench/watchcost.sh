#!/usr/bin/env bash
# The watch's cost over time: skerrow --watch with searches of one second,
# one after another, against 200 emulated new-protocol devices; its resident
# memory after the 10th search and after the last, its CPU time per search
# beside one ordinary skerrow --scan --seconds 1 against the same devices,
# and its CPU between searches (--interval 30, the 25 s after a search).
# Prints figures, asserts nothing.
#
#   sudo bash bench/watchcost.sh [BUILD-DIR] [SEARCHES] [RUNS]
# defaults build-release, 200, 3. The program runs on cores 0-1, the
# emulator on core 2, as scripts/bench.sh places them.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build-release}" && pwd)
searches=${2:-200}
runs=${3:-3}
cpus=${SKERROW_BENCH_CPUS:-0-1}
senderCpus=${SKERROW_BENCH_SENDER_CPUS:-2}

if [ -z "${SKERROW_LAB_PC_NS:-}" ]; then
    exec taskset -c "$senderCpus" bash "$here/tests/lab/netlab.sh" bash "$here/bench/watchcost.sh" "$build" "$searches" "$runs"
fi
# Inside the lab's PC namespace from here on.
if [ "$(stat -L -c '%d:%i' /proc/self/ns/net)" != "$(stat -c '%d:%i' "/run/netns/$SKERROW_LAB_PC_NS" 2>/dev/null)" ]; then
    echo "watchcost: not inside the lab's PC namespace" >&2
    exit 2
fi

program=$build/skerrow
emulator=$build/tools/devemu/skerrow-devemu
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export QT_QPA_PLATFORM=offscreen

echo 'new ip=192.168.71.100 step=0 count=200 payload_ip=10.77.0.{n} serial=W-{n} name1=Watch name2=0 mac=02-B0-00-00-00-00' >"$work/devices.list"
ip netns exec "$SKERROW_LAB_DEV_NS" "$emulator" "$work/devices.list" >"$work/emu.txt" 2>&1 &
pids+=($!)
deadline=$((SECONDS + 60))
until grep -q 'ready$' "$work/emu.txt"; do
    [ $SECONDS -lt $deadline ] || { echo "watchcost: emulator did not start: $(cat "$work/emu.txt")" >&2; exit 1; }
    sleep 0.05
done

# cpuTicks PID: user + system time of all its threads, in clock ticks.
cpuTicks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# cpuNs PID: on-CPU time of its live threads, in ns (finer than the ticks;
# threads that ended are not in it).
cpuNs() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ t += $1 } END { printf "%d", t }'; }
rssKb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
hz=$(getconf CLK_TCK)
# waitEnded LOG N: until the log says the Nth search ended.
waitEnded() {
    local limit=$((SECONDS + 2 * searches + 120))
    until [ "$(grep -c 'Search ended\.' "$1" 2>/dev/null)" -ge "$2" ]; do
        [ $SECONDS -lt $limit ] || { echo "watchcost: search $2 did not end" >&2; exit 1; }
        sleep 0.02
    done
}

for ((r = 1; r <= runs; r++)); do
    load=$(cut -d' ' -f1-3 /proc/loadavg)
    # One ordinary search: the whole process, start to exit.
    export XDG_DATA_HOME=$work/scan-$r
    TIMEFORMAT='%U %S'
    scanCpu=$( { time taskset -c "$cpus" "$program" --scan --seconds 1 >"$work/scan-$r.out" 2>/dev/null; } 2>&1 | awk '{ printf "%.1f", ($1 + $2) * 1000 }')
    scanRows=$(grep -c . "$work/scan-$r.out" || true)

    # Searches one after another.
    export XDG_DATA_HOME=$work/watch-$r
    mkdir -p "$XDG_DATA_HOME"
    taskset -c "$cpus" "$program" --watch --seconds 1 --interval 1 >"$work/watch-$r.out" 2>"$work/watch-$r.err" &
    watch=$!
    pids+=($watch)
    until log=$(find "$XDG_DATA_HOME" -name Skerrow.log 2>/dev/null | head -1) && [ -n "$log" ]; do sleep 0.02; done
    waitEnded "$log" 1
    cpuFirst=$(cpuTicks $watch)
    waitEnded "$log" 10
    rss10=$(rssKb $watch)
    waitEnded "$log" "$searches"
    rssLast=$(rssKb $watch)
    cpuLast=$(cpuTicks $watch)
    kill -INT $watch; wait $watch 2>/dev/null || true
    appeared=$(grep -c '"appeared"' "$work/watch-$r.out" || true)

    # Between searches.
    export XDG_DATA_HOME=$work/idle-$r
    mkdir -p "$XDG_DATA_HOME"
    taskset -c "$cpus" "$program" --watch --seconds 1 --interval 30 >/dev/null 2>&1 &
    idle=$!
    pids+=($idle)
    until log=$(find "$XDG_DATA_HOME" -name Skerrow.log 2>/dev/null | head -1) && [ -n "$log" ]; do sleep 0.02; done
    waitEnded "$log" 1
    sleep 1
    idleFirst=$(cpuTicks $idle)
    idleNs1=$(cpuNs $idle)
    sleep 25
    idleLast=$(cpuTicks $idle)
    idleNs2=$(cpuNs $idle)
    kill -INT $idle; wait $idle 2>/dev/null || true

    awk -v r="$r" -v load="$load" -v scan="$scanCpu" -v rows="$scanRows" -v n="$searches" -v appeared="$appeared" \
        -v c1="$cpuFirst" -v cn="$cpuLast" -v m10="$rss10" -v mn="$rssLast" -v i1="$idleFirst" -v i2="$idleLast" -v n1="$idleNs1" -v n2="$idleNs2" -v hz="$hz" '
        BEGIN {
            perSearch = (cn - c1) * 1000 / hz / (n - 1)
            printf "run %d load %s: searches=%d appeared=%d scan_rows=%d rss10_kib=%d rss_last_kib=%d rss_growth_pct=%.2f cpu_ms_search=%.1f scan_cpu_ms=%.1f ratio=%.2f idle_cpu_ms_25s=%.1f idle_core_pct=%.3f idle_threads_cpu_ms_25s=%.2f idle_threads_core_pct=%.4f\n",
                r, load, n, appeared, rows, m10, mn, (mn - m10) * 100 / m10, perSearch, scan, perSearch / scan,
                (i2 - i1) * 1000 / hz, (i2 - i1) * 100 / hz / 25, (n2 - n1) / 1e6, (n2 - n1) / 1e9 * 100 / 25
        }'
done | tee "$build/watchcost.txt"
