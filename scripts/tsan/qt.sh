#!/usr/bin/env bash
# Builds QtCore and QtNetwork 5.15.8 with ThreadSanitizer from Debian's own
# source package and the patches beside this script, once, into
# ~/.cache/skerrow/qt-5.15.8-tsan/lib-<the patches' checksum>/, and does
# nothing when that build is already there. Prints that folder last.
#
# ThreadSanitizer only sees the ordering that instrumented code does: a
# queued connection hands its arguments over under a mutex inside QtCore,
# and Debian's QtCore is not instrumented, so every cross-thread signal
# argument would look like a race. The tests run with these two libraries
# in front of Debian's (LD_LIBRARY_PATH); Gui, Widgets, Test and the platform
# plugins stay Debian's, which is why the configuration below follows
# Debian's wherever QtCore's interface to them depends on it (the GLib
# event dispatcher, ICU, OpenSSL loaded at run time, Debian's install paths
# so that the plugins and translations are found where Debian put them).
# The first build takes about 50 minutes on 2 busy shared cores; SKERROW_BUILD_JOBS sets
# make's jobs (default 2).
#
# The patches (*.patch here) change only how QtCore orders its own memory
# accesses, where ThreadSanitizer rightly reports a race inside Qt: each says
# why. A change to them builds anew, in a folder of its own.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
patches=("$here"/*.patch)
stamp=$(cat "${patches[@]}" | sha256sum | cut -c1-12)
cache=${SKERROW_CACHE:-$HOME/.cache/skerrow}
top=$cache/qt-5.15.8-tsan
lib=$top/lib-$stamp
if [ -f "$lib/.complete" ]; then
    echo "Qt with ThreadSanitizer: reusing $lib" >&2
    echo "$lib"
    exit 0
fi

# The GLib headers: Debian's QtGui derives its event dispatcher from QtCore's
# GLib one, so this QtCore must have it too. Zstandard: Debian's rcc packs
# resources with it, so this QtCore must unpack them.
# patch: for the patches.
sudo=""
[ "$(id -u)" = 0 ] || sudo="sudo"
missing=()
for p in libglib2.0-dev libicu-dev libssl-dev zlib1g-dev libzstd-dev patch; do
    dpkg-query -W -f '${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Qt with ThreadSanitizer: installing ${missing[*]}" >&2
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

# The source: a copy of the one the Windows build fetched when it is there
# (that build removes its copy when done), else Debian's source package.
src=$top/src
if [ ! -x "$src/configure" ] || [ "$(cat "$src/.skerrow-patches" 2>/dev/null)" != "$stamp" ]; then
    rm -rf "$src" "$src.part" "$top/fetch"
    mkdir -p "$top"
    shared=$(find "$cache/qt-src" -maxdepth 1 -type d -name 'qtbase-opensource-src-5.15.8*' 2>/dev/null | head -n1)
    if [ -n "$shared" ] && [ -x "$shared/configure" ]; then
        echo "Qt with ThreadSanitizer: copying the source from $shared" >&2
        cp -a "$shared" "$src.part"
    else
        # `apt-get source` needs a deb-src entry: the Debian mirror this machine already uses, nothing else.
        if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
            mirror=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources)
            suites=$(awk '/^Suites:/ { sub(/^Suites: */, ""); print; exit }' /etc/apt/sources.list.d/debian.sources)
            echo "Qt with ThreadSanitizer: adding a deb-src entry for $mirror ($suites)" >&2
            printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: %s\n' \
                "$mirror" "$suites" /usr/share/keyrings/debian-archive-keyring.gpg |
                $sudo tee /etc/apt/sources.list.d/skerrow-deb-src.sources >/dev/null
            $sudo apt-get update -qq >&2
        fi
        echo "Qt with ThreadSanitizer: fetching Debian's qtbase-opensource-src" >&2
        mkdir -p "$top/fetch"
        (cd "$top/fetch" && apt-get source -qq qtbase-opensource-src) >&2
        fetched=$(find "$top/fetch" -maxdepth 1 -type d -name 'qtbase-opensource-src-5.15.8*' | head -n1)
        [ -n "$fetched" ] || { echo "qtbase 5.15.8 source not found in $top/fetch" >&2; exit 1; }
        mv "$fetched" "$src.part"
        rm -rf "$top/fetch"
    fi
    for p in "${patches[@]}"; do
        echo "Qt with ThreadSanitizer: applying $(basename "$p")" >&2
        patch -d "$src.part" -p1 --forward --batch --quiet <"$p" >&2
    done
    echo "$stamp" >"$src.part/.skerrow-patches"
    mv "$src.part" "$src"
fi

multiarch=$(gcc -print-multiarch)
build=$top/build
rm -rf "$build"
mkdir -p "$build"
cd "$build"
echo "Qt with ThreadSanitizer: configuring ($build/configure.log)" >&2
# -g1: file and line in the reports' stacks at little cost in build time.
"$src/configure" -platform linux-g++ -opensource -confirm-license -release -shared \
    -sanitize thread \
    -prefix /usr -libdir "/usr/lib/$multiarch" -bindir /usr/lib/qt5/bin \
    -headerdir "/usr/include/$multiarch/qt5" -datadir /usr/share/qt5 \
    -archdatadir "/usr/lib/$multiarch/qt5" -plugindir "/usr/lib/$multiarch/qt5/plugins" \
    -importdir "/usr/lib/$multiarch/qt5/imports" -translationdir /usr/share/qt5/translations \
    -hostdatadir "/usr/lib/$multiarch/qt5" -sysconfdir /etc/xdg \
    -no-feature-relocatable -no-mimetype-database -no-rpath \
    -glib -icu -openssl -system-zlib -qt-pcre -qt-doubleconversion -zstd \
    -no-gui -no-widgets -no-dbus -no-opengl \
    -nomake examples -nomake tests -nomake tools \
    QMAKE_CFLAGS+=-g1 QMAKE_CXXFLAGS+=-g1 \
    >configure.log 2>&1 || { tail -n 40 configure.log >&2; exit 1; }

start=$(date +%s)
jobs=${SKERROW_BUILD_JOBS:-2}
echo "Qt with ThreadSanitizer: building QtCore and QtNetwork (make -j$jobs under nice; $build/build.log)" >&2
# Progress: one line a minute with the number of files compiled so far.
(
    while sleep 60; do
        printf '  %d min: %d files compiled\n' $(( ($(date +%s) - start) / 60 )) \
            "$(grep -c -E '^(g[+][+]|gcc) -c' build.log 2>/dev/null || true)" >&2
    done
) &
ticker=$!
trap 'kill "$ticker" 2>/dev/null || true' EXIT
{
    # Configure writes only the top Makefile; the one for src/ names each module.
    (cd src && ../bin/qmake -o Makefile "$src/src/src.pro") >build.log 2>&1 &&
        nice -n 10 make -C src -j"$jobs" sub-network-make_first >>build.log 2>&1 ||
        { tail -n 40 build.log >&2; exit 1; }
}
kill "$ticker" 2>/dev/null || true
end=$(date +%s)

rm -rf "$lib"
mkdir -p "$lib"
cp -a "$build"/lib/libQt5Core.so* "$build"/lib/libQt5Network.so* "$lib/"
echo "$(( (end - start) / 60 )) min $(( (end - start) % 60 )) s" >"$lib/.build-time"
touch "$lib/.complete"
echo "Qt with ThreadSanitizer: built in $(cat "$lib/.build-time"), libraries in $lib" >&2
rm -rf "$build" "$src"
echo "$lib"
