#!/usr/bin/env bash
# Runs a Windows test program (QtTest) under Wine, in a Wine prefix of its own that is
# removed afterwards, and exits with the program's exit status.
#
#   netlab.sh wine.sh TEST.exe [ARGS...]
#
# Must run inside a network lab (tests/lab/netlab.sh): Wine creates a
# program's sockets in its wineserver, which a fresh prefix starts here, in
# the lab's PC namespace, and which ends with the run.
#
#   SKERROW_WINE_DLL_DIRS  colon-separated Unix folders with the DLLs the
#                          program loads (Qt, the MinGW runtime)
#   SKERROW_WINE_PLUGINS   Unix folder of Qt's plugins
#   SKERROW_WINE_USER      the Windows user name (default: $USER), which
#                          names the profile folder that holds %APPDATA%
#   SKERROW_WINE_PREFIX    use this (existing) prefix and keep it
set -u
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

if [ -z "${SKERROW_LAB_PC_NS:-}" ] || [ "$(ip netns identify 2>/dev/null)" != "$SKERROW_LAB_PC_NS" ]; then
    echo "wine.sh: must run inside the network lab: tests/lab/netlab.sh bash $0 ..." >&2
    exit 2
fi

if [ -n "${SKERROW_WINE_PREFIX:-}" ]; then
    export WINEPREFIX=$SKERROW_WINE_PREFIX
    keep=1
else
    WINEPREFIX=$(mktemp -d /tmp/skerrow-wine.XXXXXX)
    export WINEPREFIX
    keep=0
fi
cleanup() {
    # Whatever the program left running in this prefix goes with the run.
    "$wineserver" -k 2>/dev/null
    # Bounded: now and then one of Wine's services never ends.
    timeout 60 "$wineserver" -w 2>/dev/null
    [ "$keep" = 1 ] || rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs .NET or an HTML engine, and their
# installers would ask.
export WINEDLLOVERRIDES="mscoree,mshtml="
[ -n "${SKERROW_WINE_USER:-}" ] && export USER=$SKERROW_WINE_USER

winepath=""
IFS=: read -r -a dirs <<<"${SKERROW_WINE_DLL_DIRS:-}"
for dir in "${dirs[@]}"; do
    [ -n "$dir" ] && winepath+="${winepath:+;}Z:${dir//\//\\}"
done
[ -n "$winepath" ] && export WINEPATH=$winepath
# Wine keeps Linux's QT_* variables from Windows programs; WINEQT_* reach
# them as QT_*.
[ -n "${SKERROW_WINE_PLUGINS:-}" ] && export WINEQT_PLUGIN_PATH="Z:${SKERROW_WINE_PLUGINS}"
[ -n "${QT_QPA_PLATFORM:-}" ] && export WINEQT_QPA_PLATFORM=$QT_QPA_PLATFORM
# Qt's offscreen platform on Windows reads its fonts from one folder; without
# any it warns on every start.
fonts=/usr/share/fonts/truetype/dejavu
[ -d "$fonts" ] && export WINEQT_QPA_FONTDIR="Z:$fonts"

# The prefix's first start sets it up and says so on stderr; the program's
# own start comes after.
"$wine" wineboot --init >/dev/null 2>&1
# The program is a QtTest executable. Under Wine, what Qt writes to standard
# output does not reach a Unix pipe: the report goes to a file, shown after.
report=$WINEPREFIX/report.txt
"$wine" "$@" -o "Z:$report,txt"
status=$?
cat "$report" 2>/dev/null
exit $status
