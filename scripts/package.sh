#!/usr/bin/env bash
# Builds Skerrow for release and makes its Debian package. The build's output
# goes to stderr; the only line on stdout is the path of the .deb, so
#
#   deb=$(bash scripts/package.sh)
#
# works. Install it with `sudo apt-get install ./path/skerrow_*.deb`.
set -eu
cd "$(dirname "$0")/.."
exec 3>&1 1>&2

bash scripts/deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKERROW_BUILD_TESTS=OFF >/dev/null
cmake --build build-release --target skerrow

out=build-release/packages
rm -rf "$out"
cpack --config build-release/CPackConfig.cmake -G DEB -B "$out"

debs=("$out"/skerrow_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "package.sh: expected one skerrow_*.deb in $out" >&2
    exit 1
fi
realpath "${debs[0]}" >&3
