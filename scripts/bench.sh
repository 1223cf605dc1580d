#!/usr/bin/env bash
# Benchmarks of Skerrow against the floor of the machine, inside a network lab
# of their own (tests/lab/netlab.sh): nothing is sent outside the lab.
#
#   sudo bash scripts/bench.sh [--runs N] [--sizes "1000 10000 50000"] [--only burst,startup,interfaces,sweep] [--perf]
#                              [--perf-freq HZ] [--cpus LIST] [--sender-cpus LIST] [--busy]
#
# Builds in build-release/ (RelWithDebInfo), then runs, each --runs times
# (default 3), the program and its floor on the same lab link:
#   burst       N emulated new-protocol devices answer one probe, all at once and
#               spread over 100 ms: rows listed / replies sent, time from the
#               first reply sent to the last row listed, CPU time, peak memory;
#               floor: a bare POSIX receiver (bench/floor_net.cpp); peak memory
#               also against a bare Qt program that lists the same rows in a
#               plain sorted list (bench/floor_list.cpp)
#   startup     time from process start to the first probe heard in the devices
#               namespace and to the first frame of the window; floor: a bare Qt
#               program that shows an empty main window and sends one datagram;
#               also, for comparison, the same window with one line of text
#   interfaces  64 more IPv4 addresses in the PC namespace: time for a search to
#               send all probes, and every device found; floor: bare POSIX
#               sockets sending the same probes
#   sweep       8 routed /24 subnets behind the lab's router, 100 devices of
#               the four families on each: time from the search's start to
#               the last row listed, every device listed, and the probe rate
#               as the router counts it; floor: a bare sweeper (plain POSIX
#               sockets) that sends the same probes at the same rate and
#               receives every reply
# Prints the figures (median, with the range of the runs) and their ratio;
# nothing is asserted. Raw output of every run: build-release/bench-out/.
# --perf records a CPU profile of every program run of the burst, start-up,
# interfaces and sweep benchmarks there (and of the work-equivalent floor and
# the start-up floor with text) (perf record, cpu-clock, DWARF call graphs):
# it slows the program, so its figures are then for finding where the time
# goes, not for comparing. --perf-freq sets its sampling rate (default 1000
# per second): a burst of 1,000 replies costs the program some 20 ms, too few
# samples at the default to tell its parts apart.
#
# Cores: the program and every floor run confined to --cpus (default 0-1,
# the user's two cores), the lab's senders (the device emulators, the
# stamper of their output, the probe watchers and counters, and this script
# itself) to --sender-cpus (default 2), all at the same niceness (0) for the
# program's runs and the floors' alike; the build runs on the cores after
# those (3 and up). On a machine with fewer than 3 cores the program and its
# floors run on all of them and the senders on the last one; with fewer than
# 4, the build uses every core. --busy keeps one busy loop on each core of
# --cpus during the runs (the "both cores busy" figures).
# See bench/README.md for what each figure means.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
build="$root/build-release"

cores=$(getconf _NPROCESSORS_ONLN)
if [ "$cores" -ge 3 ]; then
    cpus=0-1
    senderCpus=2
else
    cpus=0-$((cores - 1))
    senderCpus=$((cores - 1))
fi
buildCpus=0-$((cores - 1))
[ "$cores" -ge 4 ] && buildCpus=3-$((cores - 1))
runs=3
sizes="1000 10000 50000"
only="burst,startup,interfaces,sweep"
perf=0
perfFreq=1000
busy=0
args=("$@")
while [ $# -gt 0 ]; do
    case "$1" in
    --perf) perf=1; shift ;;
    --perf-freq) perf=1; perfFreq=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --sender-cpus) senderCpus=$2; shift 2 ;;
    --busy) busy=1; shift ;;
    *) echo "bench: unknown option $1" >&2; exit 2 ;;
    esac
done
wanted() { case ",$only," in *",$1,"*) return 0 ;; esac; return 1; }

if [ -z "${SKERROW_LAB_PC_NS:-}" ]; then
    bash scripts/deps.sh
    taskset -c "$buildCpus" cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKERROW_WERROR=ON \
        -DSKERROW_BUILD_TESTS=OFF -DSKERROW_BUILD_BENCH=ON >/dev/null
    taskset -c "$buildCpus" cmake --build build-release -j6 --target skerrow skerrow-devemu skerrow-bench \
        skerrow-bench-floor skerrow-bench-floor-window skerrow-bench-floor-list skerrow-bench-floor-work \
        skerrow-bench-util
    # The sweep needs the lab's router; the others do without it, as before.
    router=
    wanted sweep && router=--router
    # The lab and this script on the senders' cores: the program's cores
    # hold only what is measured (and --busy's loops).
    exec taskset -c "$senderCpus" bash tests/lab/netlab.sh $router bash "$root/scripts/bench.sh" "${args[@]}"
fi

# From here on: inside the lab's PC namespace, which must really be the one
# we are in before anything opens a socket.
if [ "$(stat -L -c '%d:%i' /proc/self/ns/net)" != "$(stat -c '%d:%i' "/run/netns/$SKERROW_LAB_PC_NS" 2>/dev/null)" ]; then
    echo "bench: not inside the lab's PC namespace; run: bash scripts/bench.sh" >&2
    exit 2
fi


DEV=$SKERROW_LAB_DEV_NS
emulator="$build/tools/devemu/skerrow-devemu"
program="$build/bench/skerrow-bench"
floor="$build/bench/skerrow-bench-floor"
floorWindow="$build/bench/skerrow-bench-floor-window"
floorList="$build/bench/skerrow-bench-floor-list"
floorWork="$build/bench/skerrow-bench-floor-work"
util="$build/bench/skerrow-bench-util"
out="$build/bench-out"
rm -rf "$out"
mkdir -p "$out"
export QT_QPA_PLATFORM=offscreen

# The program and its floors run on the program's cores; everything else
# started here inherits the senders' cores this script runs on.
onCpus() { taskset -c "$cpus" "$@"; }
# cpuList LIST: the cores of a taskset list ("0-1,4") one by one.
cpuList() {
    local part
    for part in ${1//,/ }; do
        case "$part" in *-*) seq "${part%-*}" "${part#*-}" ;; *) echo "$part" ;; esac
    done
}
busyPids=()
if [ $busy = 1 ]; then
    for c in $(cpuList "$cpus"); do
        taskset -c "$c" sh -c 'while :; do :; done' &
        busyPids+=($!)
    done
fi

# profiled NAME: the command prefix that records a profile of a program run.
profiled() {
    if [ $perf = 1 ]; then
        echo perf record -q -k mono -e cpu-clock -F "$perfFreq" --call-graph dwarf,16384 -o "$out/$1.perf.data" --
    fi
}

newProbe=cdf1000000000009f938a8df
pcB=192.168.71.1
receiveBuffer=4194304

# Datagrams the kernel of the PC namespace dropped for a full receive buffer.
rcvbufErrors() {
    awk '/^Udp:/ { if (!c) { for (i = 1; i <= NF; i++) if ($i == "RcvbufErrors") c = i } else print $c }' /proc/net/snmp
}

# value FILE KEY: the last KEY=value of a key=value file.
value() { sed -n "s/^$2=//p" "$1" | tail -n 1; }

# waitfor FILE PATTERN SECONDS
waitfor() {
    local deadline=$((SECONDS + $3))
    until grep -q -- "$2" "$1" 2>/dev/null; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.05
    done
}

# Programs in the devices namespace whose stdout gets time stamps, all into
# $out/NAME.txt: startStamped NAME COUNT COMMAND... starts COUNT copies of
# COMMAND, where {i} in an argument becomes the copy's number (0 on), and
# waits for each to print "ready".
pids=()
startStamped() {
    local name=$1 count=$2 i
    shift 2
    rm -f "$out/$name.fifo"
    mkfifo "$out/$name.fifo"
    "$util" stamp <"$out/$name.fifo" >"$out/$name.txt" &
    pids=($!)
    # Held open while the copies start, so the stamper sees no early end.
    exec 9<>"$out/$name.fifo"
    for ((i = 0; i < count; i++)); do
        ip netns exec "$DEV" "${@//\{i\}/$i}" >"$out/$name.fifo" 2>>"$out/$name.err" &
        pids=($! "${pids[@]}")
    done
    exec 9>&-
    local deadline=$((SECONDS + 60))
    until [ "$(grep -c ' ready$' "$out/$name.txt" 2>/dev/null)" -ge "$count" ]; do
        if [ $SECONDS -ge $deadline ]; then
            echo "bench: $name did not start: $(cat "$out/$name.err")" >&2
            exit 1
        fi
        sleep 0.05
    done
}
# Stops what startStamped started (the stamper, last in the list, ends with
# its input).
stopStamped() {
    local p
    for p in "${pids[@]:0:${#pids[@]}-1}"; do kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
    pids=()
}
trap 'for p in "${pids[@]}" "${busyPids[@]}"; do kill "$p" 2>/dev/null; done' EXIT

# Summary of "subject key=value ..." lines: for each subject and key the
# median and the range over the runs.
summarise() {
    awk '
    { for (i = 2; i <= NF; i++) { split($i, kv, "="); k = $1 SUBSEP kv[1]; n[k]++; v[k, n[k]] = kv[2] + 0 } }
    END {
        for (k in n) {
            m = n[k]
            for (i = 1; i <= m; i++) a[i] = v[k, i]
            for (i = 2; i <= m; i++) { x = a[i]; j = i - 1; while (j > 0 && a[j] > x) { a[j + 1] = a[j]; j-- } a[j + 1] = x }
            med = (m % 2) ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2
            split(k, sk, SUBSEP)
            printf "%s %s %.6g %.6g %.6g\n", sk[1], sk[2], med, a[1], a[m]
        }
    }' "$1"
}
# fig SUMMARY SUBJECT KEY FORMAT: "median [min-max]"
fig() {
    awk -v s="$2" -v k="$3" -v f="$4" '$1 == s && $2 == k {
        if ($4 == $5) printf(f, $3); else printf(f " [" f "-" f "]", $3, $4, $5); found = 1 }
        END { if (!found) printf "-" }' "$1"
}
med() { awk -v s="$2" -v k="$3" '$1 == s && $2 == k { print $3 }' "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b == "" || b + 0 == 0) print "-"; else printf "%.2fx", a / b }'; }
row() { printf "  %-42s %-30s %-24s %s\n" "$@"; }
row5() { printf "  %-42s %-24s %-24s %-7s %-24s %s\n" "$@"; }

echo "Skerrow benchmarks, $(date -u "+%Y-%m-%d %H:%M UTC"), $cores cores, $(uname -r), commit $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo '?')"
echo "rmem_max in the lab: $(cat /proc/sys/net/core/rmem_max) bytes; runs per figure: $runs (median [min-max])"
echo "program and floors on cores $cpus, senders on $senderCpus (nice 0 for all)$([ $busy = 1 ] && echo ", a busy loop on each of cores $cpus")"

# ---------------------------------------------------------------- burst
# N new-protocol devices, all listening on 192.168.71.100 (step=0) on the
# lab's one single-address link (lanB/devB), so each device hears one probe
# and answers once. Each device reports an address of its own in its reply
# (payload_ip 10.77.L.n, one list line of 250 devices per L), as devices on a
# real site do: the list, the log and the address marks see 50,000 addresses
# where the link has one (the lab cannot give 50,000 devices a link address
# each). One emulator process per 1000 devices (four lines): the emulator
# keeps a timer per delayed answer, and one process with tens of thousands
# of them spends seconds on its timer list alone; all of them hear the same
# broadcast. Every answer waits 1 s (delay=1000), until the window is built,
# shown and idle; "spread" spreads each line's answers over the same 100 ms.
# Real devices do not take the PC's CPU: the emulators run on the senders'
# core, at the usual niceness for the program's runs and the floors' alike.
burstLists() {
    local n=$1 spread=$2 prefix=$3 processes=$(( ($1 + 999) / 1000 )) p line count burst=0
    [ "$spread" = 1 ] && burst=100
    for ((p = 0; p < processes; p++)); do
        : >"$prefix-$p.list"
        for ((line = p * 4; line < p * 4 + 4 && line * 250 < n; line++)); do
            count=$((n - line * 250)); [ $count -gt 250 ] && count=250
            printf 'new ip=192.168.71.100 step=0 count=%d delay=1000 burst=%d payload_ip=10.77.%d.{n} serial=%d-{n} name1=Bench name2=%d mac=02-B0-00-%02X-00-00\n' \
                "$count" "$burst" "$line" "$line" "$line" "$line" >>"$prefix-$p.list"
        done
    done
    echo "$processes"
}

# burstFigures SUBJECT SENT FIRST-NS LAST-NS DROPS FILE: one line of a
# burst's figures from a run's key=value output (the program's and the
# work-equivalent floor's share their keys).
burstFigures() {
    awk -v subject="$1" -v sent="$2" -v first="$3" -v last="$4" -v drops="$5" -F= '
        { v[$1] = $2 }
        END {
            printf "%s sent=%d span_ms=%.1f listed=%d lost=%d drops=%d time_ms=%.1f cpu_ms=%.1f cpu_us_row=%.1f burst_cpu_ms=%.1f burst_us_row=%.1f peak_mib=%.1f growth_mib=%.1f finished=%d\n",
                subject, sent, (last - first) / 1e6, v["rows"], sent - v["rows"], drops, (v["last_row_ns"] - first) / 1e6,
                v["cpu_rows_ms"], v["rows"] ? v["cpu_rows_ms"] * 1000 / v["rows"] : 0,
                v["cpu_burst_ms"], v["rows"] ? v["cpu_burst_ms"] * 1000 / v["rows"] : 0,
                v["peak_rss_kb"] / 1024, (v["peak_rss_kb"] - v["rss_shown_kb"]) / 1024, v["finished"]
        }' "$6"
}
# sentBy FILE: replies sent, first and last send time, from an emulator output.
sentBy() { awk '$2 == "reply" { if (!n++) f = $1; l = $1 } END { printf "%d %.0f %.0f\n", n, f, l }' "$1"; }

if wanted burst; then
    for n in $sizes; do
        # The memory floor: the same N rows in a bare Qt sorted list. It
        # receives nothing, so one set of runs serves both ways of answering.
        : >"$out/list-$n.runs"
        for ((r = 1; r <= runs; r++)); do
            onCpus "$floorList" "$n" >"$out/list-$n-$r.txt" 2>"$out/list-$n-$r.err" || true
            awk -F= '{ v[$1] = $2 } END { printf "list rows=%d peak_mib=%.1f\n", v["rows"], v["peak_rss_kb"] / 1024 }' \
                "$out/list-$n-$r.txt" >>"$out/list-$n.runs"
        done
        for spread in 0 1; do
            label="all at once"; [ $spread = 1 ] && label="spread over 100 ms"
            case_="burst-$n-$spread"
            emulators=$(burstLists "$n" "$spread" "$out/$case_")
            : >"$out/$case_.runs"
            for ((r = 1; r <= runs; r++)); do
                # The program: the real window, offscreen.
                startStamped "$case_-emu-p$r" "$emulators" "$emulator" "$out/$case_-{i}.list"
                drops=$(rcvbufErrors)
                data=$(mktemp -d)
                XDG_DATA_HOME="$data" onCpus $(profiled "$case_-program-$r") "$program" search 60 \
                    >"$out/$case_-program-$r.txt" 2>"$out/$case_-program-$r.err" || true
                rm -rf "$data"
                drops=$(($(rcvbufErrors) - drops))
                stopStamped
                read -r sent first last < <(sentBy "$out/$case_-emu-p$r.txt")
                burstFigures program "$sent" "$first" "$last" "$drops" "$out/$case_-program-$r.txt" >>"$out/$case_.runs"

                # The work-equivalent floor: the same log lines, the same rows
                # in a bare sorted list at the same pace.
                startStamped "$case_-emu-w$r" "$emulators" "$emulator" "$out/$case_-{i}.list"
                drops=$(rcvbufErrors)
                data=$(mktemp -d)
                onCpus $(profiled "$case_-work-$r") "$floorWork" "$pcB" 51455 "$newProbe" "$n" "$receiveBuffer" \
                    "$data/floor.log" 60 >"$out/$case_-work-$r.txt" 2>"$out/$case_-work-$r.err" || true
                rm -rf "$data"
                drops=$(($(rcvbufErrors) - drops))
                stopStamped
                read -r sent first last < <(sentBy "$out/$case_-emu-w$r.txt")
                burstFigures work "$sent" "$first" "$last" "$drops" "$out/$case_-work-$r.txt" >>"$out/$case_.runs"

                # The physical floor: a bare receiver on the same link.
                startStamped "$case_-emu-f$r" "$emulators" "$emulator" "$out/$case_-{i}.list"
                drops=$(rcvbufErrors)
                onCpus "$floor" burst "$pcB" 51455 "$newProbe" "$n" "$receiveBuffer" >"$out/$case_-floor-$r.txt"
                drops=$(($(rcvbufErrors) - drops))
                stopStamped
                read -r sent first last < <(sentBy "$out/$case_-emu-f$r.txt")
                awk -v sent="$sent" -v first="$first" -v last="$last" -v drops="$drops" -F= '
                    { v[$1] = $2 }
                    END {
                        printf "floor sent=%d span_ms=%.1f listed=%d lost=%d drops=%d time_ms=%.1f cpu_ms=%.1f cpu_us_row=%.1f burst_cpu_ms=%.1f burst_us_row=%.1f peak_mib=%.1f rcvbuf=%d\n",
                            sent, (last - first) / 1e6, v["received"], sent - v["received"], drops, (v["last_received_ns"] - first) / 1e6, v["cpu_ms"],
                            v["received"] ? v["cpu_ms"] * 1000 / v["received"] : 0,
                            v["cpu_burst_ms"], v["received"] ? v["cpu_burst_ms"] * 1000 / v["received"] : 0,
                            v["peak_rss_kb"] / 1024, v["rcvbuf"]
                    }' "$out/$case_-floor-$r.txt" >>"$out/$case_.runs"
            done
            s="$out/$case_.summary"
            cat "$out/$case_.runs" "$out/list-$n.runs" | summarise /dev/stdin >"$s"
            # burstRow LABEL KEY FORMAT [ratios]: the program, the
            # work-equivalent floor, their ratio, the bare receiver, the ratio.
            burstRow() {
                local a b c
                a=$(med "$s" program "$2"); b=$(med "$s" work "$2"); c=$(med "$s" floor "$2")
                if [ "${4:-}" = noratio ]; then
                    row5 "$1" "$(fig "$s" program "$2" "$3")" "$(fig "$s" work "$2" "$3")" "" "$(fig "$s" floor "$2" "$3")" ""
                else
                    row5 "$1" "$(fig "$s" program "$2" "$3")" "$(fig "$s" work "$2" "$3")" "$(ratio "$a" "$b")" \
                        "$(fig "$s" floor "$2" "$3")" "$(ratio "$a" "$c")"
                fi
            }
            echo
            echo "Burst: $n devices answer one probe, $label"
            row5 "" "program" "work floor" "/work" "bare receiver" "/bare"
            burstRow "replies the emulators sent" sent %d noratio
            burstRow "  over, ms (first to last)" span_ms '%.0f'
            burstRow "rows listed (bare: received)" listed %d noratio
            burstRow "lost" lost %d noratio
            burstRow "  dropped by the kernel (rcvbuf full)" drops %d noratio
            burstRow "first reply sent -> last listed, ms" time_ms '%.0f'
            burstRow "CPU time, ms" cpu_ms '%.0f'
            burstRow "  per row listed, us" cpu_us_row '%.1f'
            burstRow "CPU time from first row to last, ms" burst_cpu_ms '%.0f'
            burstRow "  per row, us" burst_us_row '%.1f'
            burstRow "peak memory (VmHWM), MiB" peak_mib '%.1f'
            row5 "  of which during the burst, MiB" "$(fig "$s" program growth_mib '%.1f')" \
                "$(fig "$s" work growth_mib '%.1f')" "" "" ""
            row5 "peak memory vs a bare Qt sorted list, MiB" "$(fig "$s" program peak_mib '%.1f')" "" "" \
                "$(fig "$s" list peak_mib '%.1f')" "$(ratio "$(med "$s" program peak_mib)" "$(med "$s" list peak_mib)")"
            row5 "  rows in the bare Qt list" "" "" "" "$(fig "$s" list rows %d)" ""
            if grep -q 'finished=0' "$out/$case_.runs"; then
                echo "  (some runs had not settled 60 s after the window was shown: figures at that moment)"
            fi
        done
    done
fi

# ---------------------------------------------------------------- startup
if wanted startup; then
    startStamped watch-startup 1 "$util" watch 30718 51455 10001 23
    w="$out/watch-startup.txt"
    : >"$out/startup.runs"
    # firstProbe LAUNCH-NS: the first datagram the devices namespace heard after it.
    # (Lines carry the stamper's time, then the watcher's own, which is used.)
    firstProbe() { awk -v t="$1" '$2 + 0 > t + 0 && $3 ~ /^port=/ { printf "%.0f", $2; exit }' "$w"; }
    for ((r = 0; r <= runs; r++)); do
        # Run 0 warms the caches and is not counted.
        data=$(mktemp -d)
        XDG_DATA_HOME="$data" onCpus "$util" launch "$out/launch-p$r" $(profiled "startup-program-$r") "$program" startup >"$out/startup-program-$r.txt" 2>/dev/null
        rm -rf "$data"
        sleep 0.2
        l=$(cat "$out/launch-p$r")
        probe=$(firstProbe "$l")
        [ $r -gt 0 ] && awk -v l="$l" -v probe="$probe" -F= '{ v[$1] = $2 } END {
            printf "program probe_ms=%.1f shown_ms=%.1f\n", (probe - l) / 1e6, (v["shown_ns"] - l) / 1e6 }' \
            "$out/startup-program-$r.txt" >>"$out/startup.runs"

        onCpus "$util" launch "$out/launch-f$r" "$floorWindow" "$pcB" >"$out/startup-floor-$r.txt" 2>/dev/null
        sleep 0.2
        l=$(cat "$out/launch-f$r")
        probe=$(firstProbe "$l")
        [ $r -gt 0 ] && awk -v l="$l" -v probe="$probe" -F= '{ v[$1] = $2 } END {
            printf "floor probe_ms=%.1f shown_ms=%.1f\n", (probe - l) / 1e6, (v["shown_ns"] - l) / 1e6 }' \
            "$out/startup-floor-$r.txt" >>"$out/startup.runs"

        onCpus "$util" launch "$out/launch-t$r" $(profiled "startup-floortext-$r") "$floorWindow" "$pcB" --text >"$out/startup-floortext-$r.txt" 2>/dev/null
        sleep 0.2
        l=$(cat "$out/launch-t$r")
        probe=$(firstProbe "$l")
        [ $r -gt 0 ] && awk -v l="$l" -v probe="$probe" -F= '{ v[$1] = $2 } END {
            printf "floortext probe_ms=%.1f shown_ms=%.1f\n", (probe - l) / 1e6, (v["shown_ns"] - l) / 1e6 }' \
            "$out/startup-floortext-$r.txt" >>"$out/startup.runs"

        # The real skerrow binary, from outside: only its first probe can be seen.
        data=$(mktemp -d)
        XDG_DATA_HOME="$data" onCpus "$util" launch "$out/launch-s$r" "$build/skerrow" >/dev/null 2>&1 &
        app=$!
        l=""
        until [ -s "$out/launch-s$r" ]; do sleep 0.01; done
        l=$(cat "$out/launch-s$r")
        for ((i = 0; i < 100; i++)); do
            probe=$(firstProbe "$l")
            [ -n "$probe" ] && break
            sleep 0.05
        done
        kill "$app" 2>/dev/null || true
        wait "$app" 2>/dev/null || true
        rm -rf "$data"
        [ $r -gt 0 ] && [ -n "$probe" ] && awk -v l="$l" -v probe="$probe" 'BEGIN {
            printf "skerrow probe_ms=%.1f\n", (probe - l) / 1e6 }' >>"$out/startup.runs"
    done
    stopStamped
    s="$out/startup.summary"
    summarise "$out/startup.runs" >"$s"
    echo
    echo "Start-up: from process start (exec) to ..."
    startRow() {
        local a
        a=$(med "$s" program "$2")
        row5 "$1" "$(fig "$s" program "$2" '%.0f')" "$(fig "$s" floortext "$2" '%.0f')" \
            "$(ratio "$a" "$(med "$s" floortext "$2")")" "$(fig "$s" floor "$2" '%.0f')" "$(ratio "$a" "$(med "$s" floor "$2")")"
    }
    row5 "" "program" "window with text" "/text" "empty window" "/empty"
    startRow "first probe heard by the devices, ms" probe_ms
    startRow "first frame of the window, ms" shown_ms
    row5 "  the skerrow binary: first probe, ms" "$(fig "$s" skerrow probe_ms '%.0f')" "" "" "" ""
fi

# ---------------------------------------------------------------- interfaces
# 64 more addresses on lanB, in the devices' subnet so that replies come back:
# with lanA's two, the PC has 67 IPv4 addresses, and every family sends its
# probe out of 67 sockets. One device of each family on each link.
if wanted interfaces; then
    for i in $(seq 2 65); do echo "addr add 192.168.71.$i/24 dev lanB"; done | ip -batch -
    cat >"$out/interfaces.list" <<'EOF'
old        ip=10.71.1.101    serial=OP-A name=Old-A mac=00-80-A3-00-00-01
old        ip=192.168.71.101 serial=OP-B name=Old-B mac=00-80-A3-00-00-02
new        ip=10.71.1.102    serial=NP-A name1=New name2=A mac=00-1A-2B-00-00-01
new        ip=192.168.71.102 serial=NP-B name1=New name2=B mac=00-1A-2B-00-00-02
torvane    ip=10.71.1.103    serial=TV-A name1=Tor name2=A
torvane    ip=192.168.71.103 serial=TV-B name1=Tor name2=B
ostreldevs ip=10.71.1.104    serial=0x0A mac=00-50-C2-00-00-01 name=Ostrel-A
ostreldevs ip=192.168.71.104 serial=0x0B mac=00-50-C2-00-00-02 name=Ostrel-B
EOF
    # Addresses of the interfaces a search uses: up, with a carrier (the lab's
    # lanNoCarrier is up without one), not loopback.
    addresses=$(ip -4 -o addr show up | awk '$2 != "lo" { print $2 }' | while read -r name; do
        ip -o link show "$name" | grep -q 'LOWER_UP' && echo "$name"
    done | wc -l)
    : >"$out/interfaces.runs"
    # probes WATCH-FILE FROM-NS: initial probes heard since FROM-NS, and the last one's time.
    probes() {
        awk -v t="$2" '$2 + 0 >= t + 0 && (($3 == "port=30718" && $6 == "head=000100f6") || $3 == "port=51455" ||
            $3 == "port=10001" || $3 == "port=23") { n++; l = $2 } END { printf "%d %.0f\n", n, l }' "$1"
    }
    for ((r = 1; r <= runs; r++)); do
        startStamped "emu-interfaces-$r" 1 "$emulator" "$out/interfaces.list"
        emuPids=("${pids[@]}")
        startStamped "watch-interfaces-p$r" 1 "$util" watch 30718 51455 10001 23
        data=$(mktemp -d)
        XDG_DATA_HOME="$data" onCpus $(profiled "interfaces-program-$r") "$program" search 60 >"$out/interfaces-program-$r.txt" 2>/dev/null || true
        rm -rf "$data"
        stopStamped
        pids=("${emuPids[@]}")
        stopStamped
        p="$out/interfaces-program-$r.txt"
        read -r heard last < <(probes "$out/watch-interfaces-p$r.txt" "$(value "$p" search_started_ns)")
        awk -v heard="$heard" -v last="$last" -F= '{ v[$1] = $2 } END {
            printf "program sent=%d heard=%d send_ms=%.1f heard_ms=%.1f devices=%d old=%d new=%d torvane=%d ostreldevs=%d\n",
                v["probes_sent"], heard, (v["last_probe_sent_ns"] - v["search_started_ns"]) / 1e6,
                (last - v["search_started_ns"]) / 1e6, v["devices"], v["rows_old"], v["rows_new"], v["rows_torvane"],
                v["rows_ostreldevs"] }' "$p" >>"$out/interfaces.runs"

        startStamped "watch-interfaces-f$r" 1 "$util" watch 30718 51455 10001 23
        onCpus "$floor" probes >"$out/interfaces-floor-$r.txt"
        sleep 0.5
        stopStamped
        f="$out/interfaces-floor-$r.txt"
        read -r heard last < <(probes "$out/watch-interfaces-f$r.txt" "$(value "$f" start_ns)")
        awk -v heard="$heard" -v last="$last" -F= '{ v[$1] = $2 } END {
            printf "floor sent=%d heard=%d send_ms=%.1f heard_ms=%.1f\n", v["probes_sent"], heard,
                (v["last_probe_sent_ns"] - v["start_ns"]) / 1e6, (last - v["start_ns"]) / 1e6 }' "$f" >>"$out/interfaces.runs"
    done
    for i in $(seq 2 65); do echo "addr del 192.168.71.$i/24 dev lanB"; done | ip -batch -
    s="$out/interfaces.summary"
    summarise "$out/interfaces.runs" >"$s"
    # Replies a device sends: one per probe it hears (lanA carries 2 PC
    # addresses, lanB 65); the old protocol's device answers every information
    # request it hears, and each identification reply (67 in all) makes one
    # request go out of all 67 sockets.
    echo
    echo "Many interfaces: $addresses IPv4 addresses in the PC namespace, 4 families, one device of each on each link"
    row "" "program" "floor" "program/floor"
    row "probes sent (expected $((addresses * 4)))" "$(fig "$s" program sent %d)" "$(fig "$s" floor sent %d)" ""
    row "probes heard by the devices" "$(fig "$s" program heard %d)" "$(fig "$s" floor heard %d)" ""
    row "search start -> last probe sent, ms" "$(fig "$s" program send_ms '%.0f')" "$(fig "$s" floor send_ms '%.0f')" \
        "$(ratio "$(med "$s" program send_ms)" "$(med "$s" floor send_ms)")"
    row "search start -> last probe heard, ms" "$(fig "$s" program heard_ms '%.0f')" "$(fig "$s" floor heard_ms '%.0f')" \
        "$(ratio "$(med "$s" program heard_ms)" "$(med "$s" floor heard_ms)")"
    row "devices found (expected 8)" "$(fig "$s" program devices %d)" "" ""
    row "rows: old (expected $((addresses * addresses)))" "$(fig "$s" program old %d)" "" ""
    row "rows: new, Torvane, OstrelDevs (each $addresses)" \
        "$(fig "$s" program new %d), $(fig "$s" program torvane %d), $(fig "$s" program ostreldevs %d)" "" ""
fi

# ---------------------------------------------------------------- sweep
# Eight /24 subnets behind the lab's router (10.73.1.0/24 to 10.73.8.0/24),
# with 100 devices on each: 25 of every family, each on an address of its
# own. The PC reaches them only through their search ranges; each device
# hears one probe of its family and answers once (the old protocol through
# its information request), so a search lists 800 rows.
if wanted sweep; then
    RT=${SKERROW_LAB_ROUTER_NS:-}
    if [ -z "$RT" ]; then
        echo "bench: the sweep needs the lab's router (netlab.sh --router)" >&2
        exit 1
    fi
    : >"$out/sweep.list"
    for n in $(seq 1 8); do
        cat >>"$out/sweep.list" <<LIST
old        ip=10.73.$n.10 count=25 serial=O$n-{n} name=Old-$n mac=00-80-A3-00-$(printf %02X "$n")-00
new        ip=10.73.$n.35 count=25 serial=N$n{n} name1=New name2=$n mac=00-1A-2B-00-$(printf %02X "$n")-00
torvane    ip=10.73.$n.60 count=25 serial=T$n-{n} name1=Tor name2=$n
ostreldevs ip=10.73.$n.85 count=25 serial=$((n * 25)) mac=00-50-C2-00-$(printf %02X "$n")-00 name=Ostrel-$n
LIST
    done
    expected=800
    pace=2000
    ranges=""
    spans=()
    for n in $(seq 1 8); do
        ranges="$ranges${ranges:+, }10.73.$n.0/24"
        spans+=("10.73.$n.1-10.73.$n.254")
    done
    probesExpected=$((8 * 254 * 4))
    : >"$out/sweep.runs"
    # counted NAME: starts the router's probe counter, output in $out/NAME.txt.
    counted() {
        ip netns exec "$RT" "$util" probecount rtPc 1500 >"$out/$1.txt" 2>"$out/$1.err" &
        counter=$!
        waitfor "$out/$1.txt" '^ready$' 30 || { echo "bench: the probe counter did not start" >&2; exit 1; }
    }
    for ((r = 1; r <= runs; r++)); do
        # On the senders' core at the usual niceness, for the program's run
        # and the floor's alike: sharing the program's cores at nice 19, the
        # 800 devices answered the program, which takes more of them than the
        # floor, up to a second late, and the figure measured the lab's
        # scheduling instead of the program.
        startStamped "emu-sweep-$r" 1 "$emulator" "$out/sweep.list"
        emuPids=("${pids[@]}")

        counted "rate-program-$r"
        data=$(mktemp -d)
        mkdir -p "$data/Ostrel Engineering/Skerrow"
        printf '[Search]\nranges=%s\nprobesPerSecond=%d\n' "$ranges" "$pace" \
            >"$data/Ostrel Engineering/Skerrow/settings.ini"
        XDG_DATA_HOME="$data" onCpus $(profiled "sweep-program-$r") "$program" search 90 >"$out/sweep-program-$r.txt" \
            2>/dev/null || true
        rm -rf "$data"
        wait "$counter" || true
        p="$out/sweep-program-$r.txt"
        c="$out/rate-program-$r.txt"
        # The program's figures and the router's count, read as one.
        awk -F= '{ v[$1] = $2 } END {
            printf "program time_ms=%.1f rows=%d devices=%d old=%d new=%d torvane=%d ostreldevs=%d probes=%d rate=%.1f slowest=%d fastest=%d first_ms=%.1f last_ms=%.1f cpu_ms=%.1f\n",
                (v["last_row_ns"] - v["search_started_ns"]) / 1e6, v["rows"], v["devices"], v["rows_old"], v["rows_new"],
                v["rows_torvane"], v["rows_ostreldevs"], v["probes"], v["rate"], v["slowest_half_second"],
                v["fastest_half_second"], (v["first_probe_ns"] - v["search_started_ns"]) / 1e6,
                (v["last_probe_ns"] - v["search_started_ns"]) / 1e6, v["cpu_total_ms"] }' "$p" "$c" >>"$out/sweep.runs"

        counted "rate-floor-$r"
        onCpus "$floor" sweep 10.72.0.1 "$pace" "$expected" 3000 "${spans[@]}" >"$out/sweep-floor-$r.txt"
        wait "$counter" || true
        f="$out/sweep-floor-$r.txt"
        c="$out/rate-floor-$r.txt"
        awk -F= '{ v[$1] = $2 } END {
            printf "floor time_ms=%.1f rows=%d probes=%d rate=%.1f slowest=%d fastest=%d first_ms=%.1f last_ms=%.1f cpu_ms=%.1f\n",
                (v["last_received_ns"] - v["start_ns"]) / 1e6, v["received"], v["probes"], v["rate"],
                v["slowest_half_second"], v["fastest_half_second"], (v["first_probe_ns"] - v["start_ns"]) / 1e6,
                (v["last_probe_ns"] - v["start_ns"]) / 1e6, v["cpu_ms"] }' "$f" "$c" >>"$out/sweep.runs"
        pids=("${emuPids[@]}")
        stopStamped
    done
    s="$out/sweep.summary"
    summarise "$out/sweep.runs" >"$s"
    echo
    echo "Sweep: 8 routed /24 subnets, 100 devices of the four families on each, $pace probes a second"
    row "" "program" "floor" "program/floor"
    row "search start -> last row (reply), ms" "$(fig "$s" program time_ms '%.0f')" "$(fig "$s" floor time_ms '%.0f')" \
        "$(ratio "$(med "$s" program time_ms)" "$(med "$s" floor time_ms)")"
    row "rows listed (expected $expected)" "$(fig "$s" program rows %d)" "$(fig "$s" floor rows %d)" ""
    row "devices listed (expected $expected)" "$(fig "$s" program devices %d)" "" ""
    row "rows: old, new, Torvane, OstrelDevs (200 each)" \
        "$(fig "$s" program old %d), $(fig "$s" program new %d), $(fig "$s" program torvane %d), $(fig "$s" program ostreldevs %d)" "" ""
    row "probes at the router (expected $probesExpected)" "$(fig "$s" program probes %d)" "$(fig "$s" floor probes %d)" ""
    row "probe rate at the router, /s (setting $pace)" "$(fig "$s" program rate '%.0f')" "$(fig "$s" floor rate '%.0f')" ""
    row "  slowest and fastest half second, /s" "$(fig "$s" program slowest %d) .. $(fig "$s" program fastest %d)" \
        "$(fig "$s" floor slowest %d) .. $(fig "$s" floor fastest %d)" ""
    row "search start -> first probe at the router, ms" "$(fig "$s" program first_ms '%.0f')" \
        "$(fig "$s" floor first_ms '%.0f')" ""
    row "search start -> last probe at the router, ms" "$(fig "$s" program last_ms '%.0f')" \
        "$(fig "$s" floor last_ms '%.0f')" ""
    row "CPU time, ms (program: all, from start)" "$(fig "$s" program cpu_ms '%.0f')" "$(fig "$s" floor cpu_ms '%.0f')" ""
fi
