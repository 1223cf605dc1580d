#!/usr/bin/env bash
# Tests labcheck.sh: its diagnosis of what failed commands said, and, as
# root, the check itself in chroots whose mounts are made in the ways a user
# makes them: a root that is no mount point, a root bind-mounted onto itself
# before or after what is mounted inside it, and each remedy the diagnosis
# gives, followed as written. The chroot is a folder holding bind mounts of
# this machine's /usr and /dev, made inside a mount namespace of this
# script's own (unshare -m): its mounts, and the namespace the check makes in
# it, end with that namespace, also when the script is killed.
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

# NAME, what the failed commands said, and what the diagnosis must hold.
explain_cases=(
    "chroot" '"mount --make-rslave /" failed: Invalid argument'
    "/ is not a mount point|mount --rbind /srv/chroot /srv/chroot|enter it again"
    "no /proc" 'Cannot open init namespace: No such file or directory'
    "/proc is not mounted here|umount /srv/chroot, then mount --rbind /srv/chroot /srv/chroot|enter it again"
    "not root" 'mkdir /run/netns failed: Permission denied'
    "run the tests as root"
    "anything else" $'\nmount of /sys failed: No such device\nmore'
    "network namespaces cannot be made or entered here: mount of /sys failed: No such device"
)
for ((i = 0; i < ${#explain_cases[@]}; i += 3)); do
    IFS='|' read -r -a pieces <<<"${explain_cases[i + 2]}"
    expect "${explain_cases[i]}" "$(explained "${explain_cases[i + 1]}")" "${pieces[@]}"
done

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

# MOUNTS: the check's output in the chroot, then its exit status, after the
# shell commands MOUNTS made the chroot's mounts. They have "$root" and these:
#   inside   /proc, /usr, /dev and /run mounted in the chroot
#   system   /proc only, which a plain bind of the root made after it hides
#   files    /usr, /dev and /run: the chroot's own files here, bound in after
#            such a bind (with them hidden too, not even bash would run; and
#            /run keeps what the check writes out of the folder)
in_chroot() {
    unshare -m --propagation private bash -c '
        root=$1
        system() { mount -t proc proc "$root/proc"; }
        files() { mount --bind /usr "$root/usr" && mount --bind /dev "$root/dev" && mount -t tmpfs tmpfs "$root/run"; }
        inside() { system && files; }
        eval "$2" || exit 9
        chroot "$root" bash /labcheck.sh 2>&1
        echo "exit $?"
    ' _ "$root" "$1"
}

# NAME, MOUNTS, and what the output must hold.
chroot_cases=(
    "root no mount point" 'inside'
    "/ is not a mount point|mount --rbind|exit 1"
    "root bound onto itself first" 'mount --bind "$root" "$root" && inside'
    "exit 0"
    "root bound onto itself after the mounts in it" 'system && mount --bind "$root" "$root" && files'
    "Cannot open init namespace|/proc is not mounted here|mount --rbind|exit 1"
    "root no mount point, then bound with --rbind as told" 'inside && mount --rbind "$root" "$root"'
    "exit 0"
    "root bound after the mounts, then unmounted and bound with --rbind as told"
    'system && mount --bind "$root" "$root" && files && umount "$root/usr" "$root/dev" "$root/run" &&
        umount "$root" &&
        files && mount --rbind "$root" "$root"'
    "exit 0"
)
for ((i = 0; i < ${#chroot_cases[@]}; i += 3)); do
    IFS='|' read -r -a pieces <<<"${chroot_cases[i + 2]}"
    expect "in a chroot, ${chroot_cases[i]}" "$(in_chroot "${chroot_cases[i + 1]}")" "${pieces[@]}"
done
exit $failed
