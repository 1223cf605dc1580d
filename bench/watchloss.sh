#!/usr/bin/env bash
# A watch through a lossy router: skerrow --watch with its usual interval,
# missed searches and sweep rounds over the eight routed /24 subnets (800
# devices, tools/devemu/routed-load-devices.txt) for MINUTES minutes while
# the lab's router drops LOSS % of the UDP datagrams each way; then SIGTERM.
# Prints the searches done, the devices that appeared in the first search,
# the events of the later searches by kind (every gone one listed), how many
# devices each search heard, the misses by family, and how many devices missed
# 1, 2, 3... searches in a row at the most. Prints figures, asserts nothing.
#
#   sudo bash bench/watchloss.sh [BUILD-DIR] [MINUTES] [LOSS]
# defaults build-release (skerrow and skerrow-devemu built), 60, 5. The
# program runs on cores 0-1, the emulator on core 2, as scripts/bench.sh
# places them (SKERROW_BENCH_CPUS, SKERROW_BENCH_SENDER_CPUS move them).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build-release}" && pwd)
minutes=${2:-60}
loss=${3:-5}
cpus=${SKERROW_BENCH_CPUS:-0-1}
senderCpus=${SKERROW_BENCH_SENDER_CPUS:-2}

if [ -z "${SKERROW_LAB_PC_NS:-}" ]; then
    exec taskset -c "$senderCpus" bash "$here/tests/lab/netlab.sh" --router --loss "$loss" \
        bash "$here/bench/watchloss.sh" "$build" "$minutes" "$loss"
fi
# Inside the lab's PC namespace from here on.
if [ "$(stat -L -c '%d:%i' /proc/self/ns/net)" != "$(stat -c '%d:%i' "/run/netns/$SKERROW_LAB_PC_NS" 2>/dev/null)" ]; then
    echo "watchloss: not inside the lab's PC namespace" >&2
    exit 2
fi

program=$build/skerrow
emulator=$build/tools/devemu/skerrow-devemu
devices=$here/tools/devemu/routed-load-devices.txt
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export QT_QPA_PLATFORM=offscreen XDG_DATA_HOME=$work/data
mkdir -p "$XDG_DATA_HOME"

ip netns exec "$SKERROW_LAB_DEV_NS" "$emulator" "$devices" >"$work/emu.txt" 2>&1 &
pids+=($!)
deadline=$((SECONDS + 60))
until grep -q 'ready$' "$work/emu.txt"; do
    [ $SECONDS -lt $deadline ] || { echo "watchloss: emulator did not start: $(cat "$work/emu.txt")" >&2; exit 1; }
    sleep 0.05
done
emulated=$(grep -vE '^[[:space:]]*(#|$)' "$devices" | sed -E 's/.*count=([0-9]+).*/\1/' | awk '{ n += $1 } END { print n }')

load=$(cut -d' ' -f1-3 /proc/loadavg)
ranges=()
for n in $(seq 1 8); do ranges+=(--range "10.73.$n.0/24"); done
# The usual settings: no settings.ini, so intervalSeconds, missedSearches and
# sweepRounds are the defaults.
taskset -c "$cpus" "$program" --watch --no-saved-ranges "${ranges[@]}" >"$work/watch.out" 2>"$work/watch.err" &
watch=$!
pids+=($watch)
sleep $((minutes * 60))
kill -TERM $watch
wait $watch 2>/dev/null || true
log=$(find "$XDG_DATA_HOME" -name Skerrow.log | head -1)

searches=$(grep -c 'Search ended\.' "$log" || true)
echo "watchloss: ${minutes} min at ${loss} % loss each way, load $load, $emulated emulated devices"
grep -m1 'Watch: a search every' "$log" | sed 's/^.*Watch:/settings: Watch:/'
echo "searches done: $searches"
# The first search's events all carry its end's time.
first=$(head -1 "$work/watch.out" | sed -E 's/.*"time":"([^"]*)".*/\1/')
awk -v first="$first" -v emulated="$emulated" '
    {
        match($0, /"event":"[a-z]+"/); kind = substr($0, RSTART + 9, RLENGTH - 10)
        if (index($0, "\"time\":\"" first "\"")) { if (kind == "appeared") appeared++; else early[kind]++; next }
        later[kind]++
    }
    END {
        printf "appeared in the first search: %d of %d\n", appeared, emulated
        for (k in early) printf "  also in the first search: %s %d\n", k, early[k]
        printf "after the first search: gone=%d back=%d moved=%d changed=%d appeared=%d\n",
            later["gone"], later["back"], later["moved"], later["changed"], later["appeared"]
    }' "$work/watch.out"
echo "gone events:"
grep '"event":"gone"' "$work/watch.out" || echo "  none"
# Devices each finished search heard (distinct addresses of its Found lines).
awk '
    /Search started\./ { delete seen; n = 0; on = 1; next }
    on && /Found / && match($0, /\| IP: "[^"]*"/) { ip = substr($0, RSTART, RLENGTH); if (!(ip in seen)) { seen[ip] = 1; n++ } ; next }
    on && /Search ended\./ { on = 0; s++; sum += n; if (s == 1 || n < least) least = n; if (n > most) most = n; hist[n]++ }
    END {
        if (s == 0) exit
        printf "devices heard per search: mean %.2f, least %d, most %d\n", sum / s, least, most
        for (n in hist) printf "  %d heard: %d searches\n", n, hist[n] | "sort -n"
    }' "$log"
# Each emulated device's address and family, from the device file (ip, count
# and step of each line).
awk '
    /^[[:space:]]*(#|$)/ { next }
    {
        count = 1; step = 1
        for (i = 2; i <= NF; i++) {
            if ($i ~ /^ip=/) ip = substr($i, 4)
            else if ($i ~ /^count=/) count = substr($i, 7) + 0
            else if ($i ~ /^step=/) step = substr($i, 6) + 0
        }
        split(ip, o, ".")
        base = ((o[1] * 256 + o[2]) * 256 + o[3]) * 256 + o[4]
        for (k = 0; k < count; k++) {
            a = base + k * step
            printf "%d.%d.%d.%d %s\n", int(a / 16777216), int(a / 65536) % 256, int(a / 256) % 256, a % 256, $1
        }
    }' "$devices" >"$work/families.txt"
# Searches that missed a device, by family, and how many devices missed 1, 2,
# 3... finished searches in a row at the most (a watch calls a device gone
# after missedSearches in a row).
awk -v searches="$searches" '
    FNR == NR { family[$1] = $2; devices[$2]++; next }
    /Search started\./ { delete seen; on = 1; next }
    on && /Found / && match($0, /\| IP: "[^"]*"/) { seen[substr($0, RSTART + 7, RLENGTH - 8)] = 1; next }
    on && /Search ended\./ {
        on = 0
        for (ip in family) {
            if (ip in seen) { run[ip] = 0; continue }
            missed[family[ip]]++
            if (++run[ip] > longest[ip]) longest[ip] = run[ip]
        }
    }
    END {
        for (f in devices)
            printf "missed by a search, %s: %d of %d device-searches (%.3f %%)\n", f, missed[f], devices[f] * searches,
                missed[f] * 100 / (devices[f] * searches) | "sort"
        close("sort")
        for (ip in family) if (longest[ip] > 0) { runs[longest[ip]]++; if (longest[ip] >= 2) twice = twice " " ip "(" family[ip] ")" }
        for (n in runs) printf "devices whose longest run of missed searches was %d: %d\n", n, runs[n] | "sort -n -k8"
        close("sort -n -k8")
        if (twice != "") print "missed two or more in a row:" twice
    }' "$work/families.txt" "$log"
grep -v 'watch stopped\.$' "$work/watch.err" | sed 's/^/stderr: /' || true
