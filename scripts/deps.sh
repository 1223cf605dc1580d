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
# -t); their default configurations listen on no interface.
set -eu
lab=(iproute2)
run=(cmake g++ ninja-build qtbase5-dev qtbase5-dev-tools)
tests=(make libqt5svg5 procps python3
       xvfb xauth x11-apps imagemagick clang dpkg-dev file libxcb1-dev libxcb-xtest0-dev
       dbus at-spi2-core python3-gi gir1.2-atspi-2.0 clang-format xdotool
       qt6-base-dev qt6-base-dev-tools libxkbcommon-dev
       nftables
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
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
