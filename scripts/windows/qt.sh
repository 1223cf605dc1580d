#!/usr/bin/env bash
# Builds Qt 5.15.8 (qtbase) for 64-bit Windows from Debian's own source
# package, once, into ~/.cache/skerrow/qt-5.15.8-mingw64/, and does nothing
# when a build with the same configure options is already there. Only what
# the program and its tests use is built: Core, Gui, Widgets, Network and
# Test, the windows and offscreen platform plugins (not the Direct2D one,
# which the program never loads), the windowsvista style and the ICO image
# plugin. The first build took 61 minutes with make -j2 on 2 cores shared
# with other builds; SKERROW_BUILD_JOBS sets make's jobs (default 2).
set -eu
cache=${SKERROW_CACHE:-$HOME/.cache/skerrow}
prefix=$cache/qt-5.15.8-mingw64
options=(-xplatform win32-g++ -device-option CROSS_COMPILE=x86_64-w64-mingw32-
         -prefix "$prefix" -opensource -confirm-license -release -shared
         -nomake examples -nomake tests
         -qt-zlib -qt-pcre -qt-libpng -qt-freetype -qt-harfbuzz -no-libjpeg -no-gif
         -no-sql-sqlite -no-sql-odbc -no-feature-tabletevent
         -no-opengl -no-dbus -no-icu -no-feature-sql -no-feature-xml -no-feature-concurrent
         -no-feature-direct2d)
if [ -f "$prefix/.complete" ] && [ "$(cat "$prefix/.options" 2>/dev/null)" = "${options[*]}" ]; then
    echo "Qt for Windows: reusing $prefix"
    exit 0
fi

work=$cache/qt-src
rm -rf "$work" "$prefix"
mkdir -p "$work"
cd "$work"
echo "Qt for Windows: fetching Debian's qtbase-opensource-src"
apt-get source -qq qtbase-opensource-src
src=$(find "$work" -maxdepth 1 -type d -name 'qtbase-opensource-src-5.15.8*' | head -n1)
[ -n "$src" ] || { echo "qtbase 5.15.8 source not found in $work" >&2; exit 1; }

# Debian's source leaves out the bundled SQLite and wintab.h (the tablet
# API's header), hence no SQLite/ODBC drivers and no tablet events.
mkdir -p "$work/build"
cd "$work/build"
echo "Qt for Windows: configuring ($work/build/configure.log)"
"$src/configure" "${options[@]}" >configure.log 2>&1 || { tail -n 40 configure.log >&2; exit 1; }

start=$(date +%s)
# True once make has ended; otherwise after a minute.
wait_for_make() {
    local i
    for i in $(seq 60); do
        kill -0 "$make_pid" 2>/dev/null || return 0
        sleep 1
    done
    return 1
}
jobs=${SKERROW_BUILD_JOBS:-2}
echo "Qt for Windows: building (make -j$jobs under nice; $work/build/build.log)"
nice -n 10 make -j"$jobs" >build.log 2>&1 &
make_pid=$!
# Progress every minute: how many files are compiled, and where.
while ! wait_for_make; do
    echo "  $(( ($(date +%s) - start) / 60 )) min: $(grep -c -- ' -c ' build.log) files compiled" \
         "(now in $(grep -o "Entering directory '[^']*'" build.log | tail -n1 | sed "s|.*/build/||; s|'||"))"
done
wait "$make_pid" || { tail -n 40 build.log >&2; exit 1; }
nice -n 10 make install >install.log 2>&1 || { tail -n 40 install.log >&2; exit 1; }
end=$(date +%s)
echo "$(( (end - start) / 60 )) min $(( (end - start) % 60 )) s" >"$prefix/.build-time"
echo "${options[*]}" >"$prefix/.options"
touch "$prefix/.complete"
echo "Qt for Windows: built in $(cat "$prefix/.build-time"), installed in $prefix"
rm -rf "$work"
