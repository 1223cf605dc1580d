#!/usr/bin/env bash
# Tests labcheck.sh: its diagnosis of what failed commands said, and, as
# root, the check itself in a chroot whose root is no mount point, then in the
# same chroot with its root bind-mounted onto itself, as the diagnosis tells
# the user to do. That chroot is a folder holding bind mounts of this
# machine's /usr and /dev, made inside a mount namespace of this script's own
# (unshare -m): its mounts, and the namespace the check makes in it, end with
# that namespace, also when the script is killed.
set -u
here=$(cd "$(dirname "$0")" && pwd)
failed=0

# NAME TEXT EXPECTED...: TEXT holds every EXPECTED piece.
expect() {
    local name=$1 text=$2
    shift 2
    local piece
    for piece in "$@"; do
        if [[ $text != *"$piece"* ]]; then
            echo "FAIL $name: \"$piece\" not in: $text"
            failed=1
            return
        fi
    done
    echo "PASS $name"
}

explained() { printf '%s\n' "$1" | bash "$here/labcheck.sh" --explain; }

expect "chroot" "$(explained '"mount --make-rslave /" failed: Invalid argument')" \
    "/ is not a mount point" "mount --bind /srv/chroot /srv/chroot" "enter it again"
expect "not root" "$(explained 'mkdir /run/netns failed: Permission denied')" "run the tests as root"
expect "anything else" "$(explained $'\nmount of /sys failed: No such device\nmore')" \
    "network namespaces cannot be made or entered here: mount of /sys failed: No such device"

if [ "$(id -u)" != 0 ]; then
    echo "SKIP the check in a chroot: needs root"
    exit $failed
fi

root=$(mktemp -d /tmp/skerrow-chroot-XXXXXX)
# The chroot's own folders and links only: what was mounted there is gone
# with the mount namespace by the time this runs, and rm -r is never let near
# it.
cleanup() {
    rm -f "$root/labcheck.sh" "$root/bin" "$root/lib" "$root/lib64" "$root/sbin"
    rmdir "$root/usr" "$root/dev" "$root/proc" "$root/run" "$root/sys" "$root/tmp" "$root"
}
trap cleanup EXIT
mkdir "$root/usr" "$root/dev" "$root/proc" "$root/run" "$root/sys" "$root/tmp"
for link in bin lib lib64 sbin; do
    ln -s "usr/$link" "$root/$link"
done
cp "$here/labcheck.sh" "$root/labcheck.sh"

# BIND (0 or 1): the check's output in the chroot, then its exit status.
in_chroot() {
    unshare -m --propagation private bash -c '
        root=$1
        [ "$2" = 1 ] && mount --bind "$root" "$root"
        mount --bind /usr "$root/usr" && mount --bind /dev "$root/dev" &&
            mount -t proc proc "$root/proc" && mount -t tmpfs tmpfs "$root/run" || exit 9
        chroot "$root" bash /labcheck.sh 2>&1
        echo "exit $?"
    ' _ "$root" "$1"
}

output=$(in_chroot 0)
expect "in a chroot" "$output" "/ is not a mount point" "mount --bind" "exit 1"
output=$(in_chroot 1)
expect "in a chroot with its root bound" "$output" "exit 0"
exit $failed
