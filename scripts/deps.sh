#!/usr/bin/env bash
# Installs the Debian packages Skerrow needs, asking apt only when something
# is missing.
#
#   deps.sh         everything: building, running and testing (scripts/test.sh)
#   deps.sh --run   only what building and starting the program needs
#                   (scripts/run.sh)
#   deps.sh --lab   only what the network lab check needs: ip
#                   (tests/lab/labcheck.sh, run before anything else)
#
# Qt 5 is the program's; Qt 6 (qt6-base-dev, 6.4) is for the test command's
# build against it; Qt 6's CMake files look for libxkbcommon-dev and say so
# when it is missing. dnsmasq-base, isc-dhcp-server and kea-dhcp4-server
# are for the tests alone: they check the DHCP reservation files with the
# servers' own configuration checks (dnsmasq --test, dhcpd -t, kea-dhcp4
# -t); their default configurations listen on no interface. Installed on a
# machine with systemd, isc-dhcp-server and kea-dhcp4-server would start
# their daemons at once: the full set is installed with a policy that starts
# no service (see below).
# xdg-utils gives the program xdg-open, through which Qt hands a device's web
# page to the desktop's browser on Linux.
# trayer is a system tray on Xvfb, which takes the program's tray icon and
# so shows its notifications (scripts/lab.sh --screenshot FILE --watch AWAY).
set -eu
lab=(iproute2)
run=(cmake g++ ninja-build qtbase5-dev qtbase5-dev-tools xdg-utils)
tests=(make libqt5svg5 procps python3
       xvfb xauth x11-apps imagemagick clang dpkg-dev file libxcb1-dev libxcb-xtest0-dev
       dbus at-spi2-core python3-gi gir1.2-atspi-2.0 clang-format xdotool trayer
       qt6-base-dev qt6-base-dev-tools libxkbcommon-dev
       nftables poppler-utils
       dnsmasq-base isc-dhcp-server kea-dhcp4-server)
case ${1:-} in
--run) packages=("${run[@]}") ;;
--lab) packages=("${lab[@]}") ;;
"") packages=("${run[@]}" "${lab[@]}" "${tests[@]}") ;;
*)
    echo "usage: $0 [--run | --lab]" >&2
    exit 2
    ;;
esac
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" = 0 ] || sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    # The tests only run the DHCP servers' configuration checks: their
    # packages' maintainer scripts must start no daemon. invoke-rc.d and
    # deb-systemd-invoke ask /usr/sbin/policy-rc.d before they start or
    # restart anything, and exit status 101 forbids it (Debian's policy-rc.d
    # interface). Ours is put
    # there only for this installation and only where the machine has none
    # (a container's own, or an administrator's, stays as it is), and the
    # trap removes it afterwards, also when the installation fails or is
    # interrupted.
    policy=/usr/sbin/policy-rc.d
    if [ -z "${1:-}" ] && [ ! -e "$policy" ] && [ ! -L "$policy" ]; then
        trap '$sudo rm -f "$policy"' EXIT
        trap 'exit 130' INT
        trap 'exit 143' TERM HUP
        printf '#!/bin/sh\n# Written by scripts/deps.sh of Skerrow for its apt-get install.\nexit 101\n' |
            $sudo tee "$policy" >/dev/null
        $sudo chmod 755 "$policy"
    fi
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
