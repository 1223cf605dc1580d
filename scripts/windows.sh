#!/usr/bin/env bash
# The Windows check, from this Linux machine with Debian's packages only:
#   1. installs the toolchain (MinGW-w64, Wine, NSIS; scripts/windows/toolchain.sh);
#   2. builds Qt 5.15.8 for Windows from Debian's source once, into
#      ~/.cache/skerrow/qt-5.15.8-mingw64/, or reuses it (scripts/windows/qt.sh);
#   3. builds the device emulator and the Linux program (build-release/), which
#      the lab runs on the devices' side and uses as the reference;
#   4. cross-builds the program and its tests for Windows (build-win/,
#      cmake/mingw-w64-x86_64.cmake);
#   5. runs the tests under Wine, each in a network lab of its own, including
#      skerrow.exe itself against the emulated devices;
#   6. makes the installer, the portable archive and the MSI package, signed
#      when a certificate is given (scripts/windows/sign.sh), with their
#      SHA256SUMS, and proves them in the lab: silent install (with its
#      firewall rule, netsh recorded by a stand-in), the installed program
#      finds every device, uninstall leaves nothing and removes the rule; the
#      unpacked archive runs portable and writes nothing outside its folder;
#      the MSI installs over an older one and uninstalls silently; and the
#      packages signed with a throw-away certificate verify.
# Needs root (network namespaces). Extra arguments go to ctest.
#
#   SKERROW_BUILD_JOBS          jobs of the builds (2 unless set)
#   SKERROW_SIGN_PKCS12         code-signing certificate (PKCS#12) and
#   SKERROW_SIGN_PASSWORD_FILE  the file with its password: signs skerrow.exe,
#                               the setup and the MSI
#   SKERROW_SIGN_TIMESTAMP_URL  with them: the time-stamp server
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
step() { echo; echo "=== $(date +%H:%M:%S) $*"; }
if [ "$(id -u)" != 0 ]; then
    echo "scripts/windows.sh needs root for the network labs (sudo bash scripts/windows.sh)" >&2
    exit 2
fi
start=$(date +%s)
# make's and ninja's jobs for the builds; 2 unless told (a shared machine).
jobs=${SKERROW_BUILD_JOBS:-2}

step "toolchain (MinGW-w64 posix, Wine, NSIS, wixl, osslsigncode)"
bash scripts/windows/toolchain.sh
bash scripts/deps.sh
# Before the long builds: a certificate that cannot be used stops here.
bash scripts/windows/sign.sh check

step "Qt 5.15.8 for Windows"
bash scripts/windows/qt.sh
qt=${SKERROW_CACHE:-$HOME/.cache/skerrow}/qt-5.15.8-mingw64

step "Linux build of the device emulator and the reference program (build-release)"
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKERROW_BUILD_TESTS=OFF >/dev/null
nice -n 10 cmake --build build-release -j"$jobs" --target skerrow skerrow-devemu

step "cross-build for Windows (build-win)"
cmake -S . -B build-win -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DSKERROW_QT_WIN="$qt" \
    -DSKERROW_BUILD_TESTS=ON -DSKERROW_LINUX_BUILD_DIR="$root/build-release" >/dev/null
nice -n 10 cmake --build build-win -j"$jobs"

step "tests under Wine, each in a network lab of its own"
status=0
tests_start=$(date +%s)
(cd build-win && ctest --output-on-failure -j2 "$@") || status=1
echo "Tests under Wine took $(( $(date +%s) - tests_start )) s"

step "installer, portable archive and MSI"
(cd build-win && cpack)
version=$(sed -n 's/^project(Skerrow VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
setup=build-win/skerrow-$version-win64-setup.exe
zip=build-win/skerrow-$version-win64.zip
msi=build-win/skerrow-$version-win64.msi
# The upgrade check's older version: the same files, numbered lower than any
# release.
older_version=0.0.1
older=build-win/older/skerrow-$older_version-win64.msi
(cd build-win && cpack -G External -D CPACK_PACKAGE_VERSION=$older_version \
    -D CPACK_PACKAGE_FILE_NAME=skerrow-$older_version-win64 -B older >/dev/null)
# And the same version built again, with a product code of its own.
rebuilt=build-win/rebuilt/skerrow-$version-win64.msi
(cd build-win && cpack -G External -B rebuilt >/dev/null)
ls -l "$setup" "$zip" "$msi"
(cd build-win && sha256sum "${setup##*/}" "${zip##*/}" "${msi##*/}" >SHA256SUMS)
step "checksums (SHA256SUMS) as a downloader checks them"
bash tests/packaging/checksums.sh build-win "$version" || status=1

export SKERROW_LAB_WINE=1
# Records the firewall commands of the setup and the uninstaller.
export SKERROW_NETSH_RECORDER=$root/build-win/tests/packaging/netsh-recorder.exe
step "installer in the lab: silent install with the firewall rule, run, uninstall"
bash tests/lab/netlab.sh bash tests/lab/wine-program.sh build-release setup "$setup" \
    build-win/screenshot-windows.png || status=1
step "portable archive in the lab: unpack, run, nothing written outside its folder"
bash tests/lab/netlab.sh bash tests/lab/wine-program.sh build-release zip "$zip" || status=1
step "MSI in the lab: silent install of $older_version, upgrade, run, uninstall; without the firewall rule"
bash tests/lab/netlab.sh bash tests/lab/wine-program.sh build-release msi "$msi" "$older" "$rebuilt" || status=1
step "signing with a throw-away certificate; a wrong password and a damaged certificate"
bash tests/packaging/signing.sh build-win || status=1

step "done in $(( ($(date +%s) - start) / 60 )) min: $([ $status = 0 ] && echo "all passed" || echo FAILED)"
echo "Installer: $setup ($(du -h "$setup" | cut -f1)), archive: $zip ($(du -h "$zip" | cut -f1)), MSI: $msi ($(du -h "$msi" | cut -f1)), checksums: build-win/SHA256SUMS"
exit $status
