#!/usr/bin/env bash
# Installs what the Windows build needs, from Debian's packages only: the
# MinGW-w64 cross compiler with the posix thread model (std::thread and
# friends, which Qt needs) and its windres, Wine to run what is built, NSIS for
# the installer, wixl and msitools for the MSI package, osslsigncode and
# openssl to sign them, and what `apt-get source` needs to fetch Qt's source.
set -eu
sudo=""
[ "$(id -u)" = 0 ] || sudo="sudo"

packages=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 nsis dpkg-dev xz-utils
          make perl python3 zip unzip xvfb xauth imagemagick iproute2 fonts-dejavu-core xdotool
          wixl msitools osslsigncode openssl)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# `apt-get source` needs a deb-src entry. It points at the Debian mirror this
# machine already uses, and at nothing else.
srcfile=/etc/apt/sources.list.d/skerrow-deb-src.sources
if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
    mirror=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources)
    suites=$(awk '/^Suites:/ { sub(/^Suites: */, ""); print; exit }' /etc/apt/sources.list.d/debian.sources)
    echo "Adding a deb-src entry for $mirror ($suites)"
    printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
        "$mirror" "$suites" | $sudo tee "$srcfile" >/dev/null
    $sudo apt-get update -qq
fi
