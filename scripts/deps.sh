#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need,
# asking apt only when something is missing. Qt 5 is the program's; Qt 6
# (qt6-base-dev, 6.4) is for the test command's build against it; Qt 6's
# CMake files look for libxkbcommon-dev and say so when it is missing.
set -eu
packages=(cmake g++ ninja-build make qtbase5-dev qtbase5-dev-tools libqt5svg5 iproute2 procps python3
          xvfb xauth x11-apps imagemagick clang dpkg-dev file libxcb1-dev libxcb-xtest0-dev
          dbus at-spi2-core python3-gi gir1.2-atspi-2.0 clang-format xdotool
          qt6-base-dev qt6-base-dev-tools libxkbcommon-dev nftables)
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
