#!/usr/bin/env bash
# Runs a command inside a network lab of its own and removes the lab after.
#
#   netlab.sh [--router] [--hosts] [--loss N] [--] COMMAND [ARGS...]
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
#
# Routed lab: with --router (or SKERROW_LAB_ROUTER=1) a third namespace, a
# router, stands between the PC and eight device subnets, as an installer's
# PC reaches the devices of other floors or buildings. Left out otherwise:
# it takes a second or so to set up, which most tests need not wait for.
# COMMAND then also gets SKERROW_LAB_ROUTER_NS, the router's namespace.
# PC namespace:
#   lanR     10.72.0.1/24; a route to each device subnet via 10.72.0.254 and
#            no default route, so that other networks (10.99.0.0/24) have no
#            route at all
# router namespace:
#   rtPc     10.72.0.254/24 (peer of lanR)
#   rt1-rt8  10.73.N.1/24 (peer of devRN), for N from 1 to 8
#   forwards between its links, but never a broadcast: Linux forwards no
#   limited broadcast at all, and no directed one while
#   net.ipv4.conf.*.bc_forwarding is 0, its default, which stays. So the
#   PC's broadcasts end here, as at a real router.
#   Permanent neighbour entries for 10.73.N.0-254 (its own .1 aside) point at
#   devRN: probes to empty addresses make it ask ARP for none of them, since
#   the neighbour table's limits are shared by every namespace of the machine
#   and thousands of unresolved entries would disturb labs running beside
#   this one. The price: no "host unreachable" for an empty address.
# devices namespace:
#   devR1-devR8  10.73.N.10-109/24 (100 device addresses per subnet); what
#            leaves from a 10.73.N address goes back by devRN and its router
#            address (one routing table per subnet, chosen by the source
#            address), as from a device on that subnet
# Reverse-path filtering is off in the router and devices namespaces: a
# machine whose own setting is strict would otherwise hand it to them.
#
# Other hosts: with --hosts (or SKERROW_LAB_HOSTS=1; implies --router) a
# fourth namespace holds hosts that are no device of ours, each answering
# only some of what the address check asks, as a printer or a server might.
# nftables there drops what each must not answer. COMMAND then also gets
# SKERROW_LAB_HOSTS_NS.
# PC namespace:
#   lanH     10.74.0.1/24; 10.73.9.0/24 via the router like the device subnets
# router namespace:
#   rt9      10.73.9.1/24 (no permanent neighbour entries: real ARP)
# hosts namespace:
#   hsL      10.74.0.10/24 on the PC's own network: answers ARP, drops ping
#   hsR      behind the router, default route via 10.73.9.1:
#            10.73.9.20  answers ping; TCP to 80, 443 and 22 dropped (no reset)
#            10.73.9.30  drops ping; TCP refused (reset: nothing listens)
#            10.73.9.40  drops ping; TCP to 80 and 22 dropped, 443 as a test's
#                        listener there makes it (refused when none listens)
#
# Lossy router: with --loss N (or SKERROW_LAB_LOSS=N), N from 0 to 100, the
# router drops N % of the UDP datagrams it forwards, each way, at random
# (an nftables rule in its namespace's forward chain), as a link that loses
# datagrams. Implies --router. COMMAND gets SKERROW_LAB_LOSS.
#
# Must run as root. The exit status is COMMAND's.
set -u

router=0
hosts=0
[ "${SKERROW_LAB_ROUTER:-0}" = 1 ] && router=1
[ "${SKERROW_LAB_HOSTS:-0}" = 1 ] && hosts=1
loss=${SKERROW_LAB_LOSS:-0}
while [ $# -gt 0 ]; do
    case "$1" in
        --router) router=1; shift ;;
        --hosts) hosts=1; shift ;;
        --loss) loss=${2:-}; shift 2 ;;
        --) shift; break ;;
        *) break ;;
    esac
done
if ! [[ "$loss" =~ ^[0-9]+$ ]] || [ "$loss" -gt 100 ]; then
    echo "netlab: the loss is a whole percentage from 0 to 100, not '$loss'" >&2
    exit 2
fi
[ "$loss" -gt 0 ] && router=1
[ "$hosts" = 1 ] && router=1
if [ $# -eq 0 ]; then
    echo "usage: $0 [--router] [--hosts] [--loss N] [--] COMMAND [ARGS...]" >&2
    exit 2
fi
if [ "$(id -u)" != 0 ]; then
    echo "netlab: must run as root (ip netns)" >&2
    exit 2
fi

# A lab whose script was killed (say by a test time-out) is removed by the
# next run: its namespaces carry the dead script's process id.
for ns in $(ip netns list 2>/dev/null | awk '{print $1}' | grep -E '^sk(pc|dev|rt|hs)-[0-9]+-'); do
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
RT="skrt-$suffix"
HS="skhs-$suffix"

cleanup() {
    for ns in "$PC" "$DEV" "$RT" "$HS"; do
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
if [ "$router" = 1 ]; then
    ip netns add "$RT" || fail "cannot create namespace $RT"
    # Before any link exists there: a new link takes the "default" values.
    ip netns exec "$RT" sysctl -q -w net.ipv4.ip_forward=1 net.ipv4.conf.all.rp_filter=0 \
        net.ipv4.conf.default.rp_filter=0 || fail "cannot set up the router namespace"
    ip netns exec "$DEV" sysctl -q -w net.ipv4.conf.all.rp_filter=0 net.ipv4.conf.default.rp_filter=0 ||
        fail "cannot set up the devices namespace"
fi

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
    if [ "$router" = 1 ]; then
        echo "link add lanR type veth peer name rtPc netns $RT"
        echo "addr add 10.72.0.1/24 dev lanR"
        echo "link set lanR up"
    fi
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

if [ "$router" = 1 ]; then
    {
        echo "link set lo up"
        echo "addr add 10.72.0.254/24 dev rtPc"
        echo "link set rtPc up"
        for n in $(seq 1 8); do
            # The device side's link address, set rather than read back.
            mac="02:00:0a:49:0$n:0a"
            echo "link add rt$n type veth peer name devR$n address $mac netns $DEV"
            echo "addr add 10.73.$n.1/24 dev rt$n"
            echo "link set rt$n up"
            for i in 0 $(seq 2 254); do
                echo "neigh replace 10.73.$n.$i lladdr $mac nud permanent dev rt$n"
            done
        done
    } | ip -n "$RT" -batch - || fail "cannot set up the router namespace"
    {
        for n in $(seq 1 8); do
            for i in $(seq 10 109); do
                echo "addr add 10.73.$n.$i/24 dev devR$n"
            done
            echo "link set devR$n up"
            echo "route add default via 10.73.$n.1 dev devR$n table $((100 + n))"
            echo "rule add from 10.73.$n.0/24 table $((100 + n)) priority $((1000 + n))"
        done
    } | ip -n "$DEV" -batch - || fail "cannot set up the devices namespace"
    {
        for n in $(seq 1 8); do
            echo "route add 10.73.$n.0/24 via 10.72.0.254 dev lanR"
        done
    } | ip -n "$PC" -batch - || fail "cannot set up the PC namespace"
fi

hostsNs=""
if [ "$hosts" = 1 ]; then
    command -v nft >/dev/null || fail "the other hosts need nftables (nft): scripts/deps.sh installs it"
    ip netns add "$HS" || fail "cannot create namespace $HS"
    {
        echo "link add lanH type veth peer name hsL netns $HS"
        echo "addr add 10.74.0.1/24 dev lanH"
        echo "link set lanH up"
        echo "route add 10.73.9.0/24 via 10.72.0.254 dev lanR"
    } | ip -n "$PC" -batch - || fail "cannot set up the PC namespace"
    {
        echo "link add rt9 type veth peer name hsR netns $HS"
        echo "addr add 10.73.9.1/24 dev rt9"
        echo "link set rt9 up"
    } | ip -n "$RT" -batch - || fail "cannot set up the router namespace"
    {
        echo "link set lo up"
        echo "addr add 10.74.0.10/24 dev hsL"
        echo "link set hsL up"
        for i in 20 30 40; do
            echo "addr add 10.73.9.$i/24 dev hsR"
        done
        echo "link set hsR up"
        echo "route add default via 10.73.9.1 dev hsR"
    } | ip -n "$HS" -batch - || fail "cannot set up the hosts namespace"
    ip netns exec "$HS" nft -f - <<'EOF' || fail "cannot set up the hosts' filter"
table ip hosts {
    chain answers {
        type filter hook input priority 0; policy accept;
        ip daddr { 10.74.0.10, 10.73.9.30, 10.73.9.40 } icmp type echo-request drop
        ip daddr 10.73.9.20 tcp dport { 80, 443, 22 } drop
        ip daddr 10.73.9.40 tcp dport { 80, 22 } drop
    }
}
EOF
    hostsNs=$HS
fi

if [ "$loss" -gt 0 ]; then
    # The forward chain sees each way apart: a probe and its reply are each
    # lost with N % odds.
    printf '%s\n' "table ip sklab {" "chain forward {" "type filter hook forward priority 0; policy accept;" \
        "meta l4proto udp numgen random mod 100 < $loss counter drop" "}" "}" |
        ip netns exec "$RT" nft -f - || fail "cannot make the router lossy (nft)"
fi

routerNs=""
[ "$router" = 1 ] && routerNs=$RT
ip netns exec "$PC" env SKERROW_LAB_PC_NS="$PC" SKERROW_LAB_DEV_NS="$DEV" SKERROW_LAB_ROUTER_NS="$routerNs" \
    SKERROW_LAB_HOSTS_NS="$hostsNs" SKERROW_LAB_LOSS="$loss" "$@"
exit $?
