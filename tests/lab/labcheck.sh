#!/usr/bin/env bash
# Checks once that this machine can make the network lab (tests/lab/netlab.sh)
# before a test run, whose every lab test would otherwise fail with the same
# line, "netlab: cannot set up the PC namespace", and no cause.
#
#   labcheck.sh             creates a namespace, runs a command in it and
#                           removes it: exit 0 when that works; otherwise
#                           prints what failed and, as its last line, what is
#                           wrong and what to do, and exits 1
#   labcheck.sh --explain   prints that last line for a failed attempt's
#                           output, read from stdin, and exits 1 (the
#                           diagnosis without the failure, for its test)
#
# Must run as root, as the lab does.
set -u

# The cause and its remedy in one line, from what the failed commands said.
explain() {
    local output=$1
    case $output in
    *'Cannot open init namespace'*)
        # ip reads the namespace it runs in from /proc/self/ns/net. With no
        # /proc there, the likeliest cause is a chroot whose root was
        # bind-mounted onto itself after /proc, /sys and /dev were mounted in
        # it: a plain bind takes none of them along, and hides them.
        echo "ip cannot see its own network namespace: /proc is not mounted here (in a chroot whose root was" \
            "bind-mounted after /proc, /sys and /dev were mounted in it, the bind hides them);" \
            "from outside the chroot, bind its root again with everything mounted in it (for one in" \
            "/srv/chroot: umount /srv/chroot, then mount --rbind /srv/chroot /srv/chroot), then enter it again"
        ;;
    *'mount --make-rslave /'*'Invalid argument'*)
        # ip netns exec makes the root of its mount namespace a slave mount,
        # which works only when / is a mount point: in a chroot entered
        # without binding its root, it is a plain folder. --rbind, unlike
        # --bind, keeps what is mounted inside it (/proc, /sys, /dev) in sight.
        echo "ip netns exec cannot run here: / is not a mount point (a chroot whose root was not bind-mounted);" \
            "from outside the chroot, bind-mount its root onto itself with everything mounted in it (for one" \
            "in /srv/chroot: mount --rbind /srv/chroot /srv/chroot), then enter it again"
        ;;
    *'Operation not permitted'* | *'Permission denied'*)
        echo "network namespaces cannot be made without root: run the tests as root (sudo)"
        ;;
    *'command not found'* | *'No such file or directory'*'ip'*)
        echo "the ip command is missing: install iproute2 (scripts/deps.sh does)"
        ;;
    *)
        echo "network namespaces cannot be made or entered here: $(printf '%s\n' "$output" | grep -m1 .)"
        ;;
    esac
}

if [ "${1:-}" = "--explain" ]; then
    explain "$(cat)"
    exit 1
fi

ns="skcheck-$$-${RANDOM}"
trap 'ip netns del "$ns" 2>/dev/null' EXIT
if output=$( { ip netns add "$ns" && ip netns exec "$ns" true && ip netns del "$ns"; } 2>&1); then
    exit 0
fi
printf '%s\n' "$output" | sed 's/^/    /'
explain "$output"
exit 1
