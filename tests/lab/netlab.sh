#!/usr/bin/env bash
# Runs a command inside a network lab of its own and removes the lab after.
#
#   netlab.sh [--] COMMAND [ARGS...]
#
# The lab is two fresh network namespaces, a "PC" and a "devices" one, joined
# by veth pairs. Nothing is created in, or sent through, this machine's own
# namespace. COMMAND runs in the PC namespace with these variables set:
#   SKERROW_LAB_PC_NS, SKERROW_LAB_DEV_NS   the two namespace names
#                                            (ip netns exec "$SKERROW_LAB_DEV_NS" ...)
#
# PC namespace:
#   lo       up, 127.0.0.1                      (loopback: no broadcast socket)
#   lanA     10.71.1.1/24 and 10.71.2.1/24      (two IPv4 addresses)
#   lanB     192.168.71.1/24
#   lanDown  10.71.9.1/24, down
#   lanNoCarrier 10.71.8.1/24, up, but its peer is down: no carrier, as an
#            adapter without a cable (Linux reports it not up). Left out when
#            SKERROW_LAB_WINE=1: Wine reports such an interface as up, which
#            Windows does not, so a Wine run would test Wine.
#   lanV6    fd00:71::1/64 only, up
# devices namespace (peers of the above):
#   devA     10.71.1.100-131/24, 10.71.2.100/24
#   devB     192.168.71.100-131/24
#   devDown  10.71.9.100/24
#   devNoCarrier down
#   devV6    fd00:71::100/64
#
# Must run as root. The exit status is COMMAND's.
set -u

if [ "${1:-}" = "--" ]; then shift; fi
if [ $# -eq 0 ]; then
    echo "usage: $0 [--] COMMAND [ARGS...]" >&2
    exit 2
fi
if [ "$(id -u)" != 0 ]; then
    echo "netlab: must run as root (ip netns)" >&2
    exit 2
fi

# A lab whose script was killed (say by a test time-out) is removed by the
# next run: its namespaces carry the dead script's process id.
for ns in $(ip netns list 2>/dev/null | awk '{print $1}' | grep -E '^sk(pc|dev)-[0-9]+-'); do
    owner=${ns#*-}; owner=${owner%%-*}
    if ! kill -0 "$owner" 2>/dev/null; then
        pids=$(ip netns pids "$ns" 2>/dev/null)
        [ -n "$pids" ] && kill -9 $pids 2>/dev/null
        ip netns del "$ns" 2>/dev/null
    fi
done

suffix="$$-${RANDOM}"
PC="skpc-$suffix"
DEV="skdev-$suffix"

cleanup() {
    for ns in "$PC" "$DEV"; do
        pids=$(ip netns pids "$ns" 2>/dev/null)
        [ -n "$pids" ] && kill -9 $pids 2>/dev/null
        ip netns del "$ns" 2>/dev/null
    done
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

fail() { echo "netlab: $*" >&2; exit 3; }

ip netns add "$PC" || fail "cannot create namespace $PC"
ip netns add "$DEV" || fail "cannot create namespace $DEV"

{
    echo "link set lo up"
    # Each pair is created inside the PC namespace with its peer placed
    # straight into the devices namespace, so no link ever exists outside.
    for n in A B Down V6; do
        echo "link add lan$n type veth peer name dev$n netns $DEV"
    done
    if [ "${SKERROW_LAB_WINE:-0}" != 1 ]; then
        echo "link add lanNoCarrier type veth peer name devNoCarrier netns $DEV"
        echo "addr add 10.71.8.1/24 dev lanNoCarrier"
        echo "link set lanNoCarrier up"
    fi
    echo "addr add 10.71.1.1/24 dev lanA"
    echo "addr add 10.71.2.1/24 dev lanA"
    echo "addr add 192.168.71.1/24 dev lanB"
    echo "addr add 10.71.9.1/24 dev lanDown"
    echo "addr add fd00:71::1/64 dev lanV6 nodad"
    echo "link set lanA up"
    echo "link set lanB up"
    echo "link set lanV6 up"
} | ip -n "$PC" -batch - || fail "cannot set up the PC namespace"

{
    echo "link set lo up"
    for i in $(seq 100 131); do
        echo "addr add 10.71.1.$i/24 dev devA"
        echo "addr add 192.168.71.$i/24 dev devB"
    done
    echo "addr add 10.71.2.100/24 dev devA"
    echo "addr add 10.71.9.100/24 dev devDown"
    echo "addr add fd00:71::100/64 dev devV6 nodad"
    for n in A B Down V6; do
        echo "link set dev$n up"
    done
} | ip -n "$DEV" -batch - || fail "cannot set up the devices namespace"

ip netns exec "$PC" env SKERROW_LAB_PC_NS="$PC" SKERROW_LAB_DEV_NS="$DEV" "$@"
exit $?
