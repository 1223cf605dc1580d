#!/usr/bin/env bash
# The Windows program as a user meets it: skerrow.exe under Wine, in the
# lab's PC namespace on an X server of its own (Xvfb), with the device
# emulator (a Linux build) playing tools/devemu/lab-devices.txt in the
# devices namespace, in a fresh Wine prefix whose Windows user name has
# non-ASCII letters.
#
#   netlab.sh bash wine-program.sh LINUX-BUILD-DIR exe PROGRAM.exe [SHOT.png]
#   netlab.sh bash wine-program.sh LINUX-BUILD-DIR setup SETUP.exe
#   netlab.sh bash wine-program.sh LINUX-BUILD-DIR zip ARCHIVE.zip
#   netlab.sh bash wine-program.sh LINUX-BUILD-DIR msi PACKAGE.msi OLDER.msi REBUILT.msi
#   netlab.sh bash wine-program.sh LINUX-BUILD-DIR dpi PROGRAM.exe [SHOT-PREFIX]
#
# exe runs a program from the build tree, with the Qt and MinGW libraries
# found through SKERROW_WINE_DLL_DIRS and SKERROW_WINE_PLUGINS (as for
# wine.sh). setup installs silently, runs the installed program, uninstalls
# and checks that nothing of it is left; zip does the same with the unpacked
# archive, which runs portable: its log and settings in bin\data\, nothing
# written outside its folder, nothing in the registry. msi installs OLDER.msi
# (the same program with a lower version) silently, then PACKAGE.msi over it,
# checks that one copy is left, of the newer version, runs it, uninstalls and
# checks that nothing of it is left but the user's log and settings; then the
# same without the firewall rule (FIREWALLRULE=0), with OLDER.msi refused
# over it and REBUILT.msi (the same version built again, with a product code
# of its own) replacing it. Those three get no help in
# finding libraries: what the package holds must be enough. dpi runs the program from the build tree with Windows' display
# set to 96, 144 and 192 dots per inch (100, 150 and 200 %) and checks that
# the window and the Torvane settings dialog grow with it, taking a picture
# of each at 200 % (SHOT-PREFIX-window.png, SHOT-PREFIX-dialog.png).
#
# Checked for each run: every device the Linux build of the same sources
# finds in the same lab is found ("Found" lines in Skerrow.log under
# %APPDATA%\Ostrel Engineering\Skerrow\, or bin\data\ for the archive), every probe leaves through each
# lab address and names its adapter, the window has its icon, the log's
# lines end with CR LF, and a close through the window (WM_CLOSE) ends the
# program with status 0, logs "Shutdown." and writes the layout to
# settings.ini beside the log.
set -u
linux=$(realpath "$1")
mode=$2
target=$(realpath "$3")
shot=""
older=""
rebuilt=""
if [ "$mode" = msi ]; then
    older=$(realpath "$4")
    rebuilt=$(realpath "$5")
else
    shot=${4:-}
    [ -n "$shot" ] && shot=$(realpath -m "$shot")
fi
root=$(cd "$(dirname "$0")/../.." && pwd)
devices=$root/tools/devemu/lab-devices.txt
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
winuser="Jürgen Ødegård"

if [ -z "${SKERROW_LAB_PC_NS:-}" ] || [ "$(ip netns identify 2>/dev/null)" != "$SKERROW_LAB_PC_NS" ]; then
    echo "wine-program.sh: must run inside the network lab (tests/lab/netlab.sh)" >&2
    exit 2
fi

# The Windows program shows its real window, on Xvfb.
unset QT_QPA_PLATFORM
work=$(mktemp -d /tmp/skerrow-wineprog.XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" USER=$winuser
pids=()
cleanup() {
    "$wineserver" -k 2>/dev/null
    timeout 60 "$wineserver" -w 2>/dev/null
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "PASS: $*"; }
# wait_for SECONDS COMMAND...: polls until COMMAND succeeds.
wait_for() {
    local limit=$(( $(date +%s) + $1 )); shift
    until "$@"; do
        [ "$(date +%s)" -ge "$limit" ] && return 1
        sleep 0.5
    done
}

# The emulator first: the program searches as soon as it starts.
fifo=$work/emulator.out; mkfifo "$fifo"
ip netns exec "$SKERROW_LAB_DEV_NS" "$linux/tools/devemu/skerrow-devemu" "$devices" >"$fifo" 2>"$work/emulator.err" &
pids+=($!)
exec 3<"$fifo"
ready=""
while read -r -t 20 line <&3; do [ "$line" = ready ] && { ready=1; break; }; done
[ -n "$ready" ] || { echo "the device emulator did not start:"; cat "$work/emulator.err"; exit 1; }
cat <&3 >/dev/null &
pids+=($!)

# What the Linux build of the same sources finds here is what the Windows
# build must find: its decoding is proven by the Linux tests.
mkdir -p "$work/linux-data"
XDG_DATA_HOME=$work/linux-data QT_QPA_PLATFORM=offscreen "$linux/skerrow" &
linuxpid=$!
linuxlog="$work/linux-data/Ostrel Engineering/Skerrow/Skerrow.log"
wait_for 60 grep -q 'Search ended\.' "$linuxlog" 2>/dev/null || fail "the Linux build's search did not end"
kill "$linuxpid"; wait "$linuxpid" 2>/dev/null
found() { sed -n 's/^.\{29\}\(Found .*\)$/\1/p' "$1" | tr -d '\r' | sort -u; }
found "$linuxlog" >"$work/expected"
echo "Devices the Linux build finds: $(wc -l <"$work/expected")"

screen=900x420x24
[ "$mode" = dpi ] && screen=1800x840x24
Xvfb -displayfd 4 -screen 0 $screen -nolisten tcp 4>"$work/display" 2>/dev/null &
pids+=($!)
wait_for 15 test -s "$work/display" || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=:$(cat "$work/display")

"$wine" wineboot --init >/dev/null 2>&1
appdata="$WINEPREFIX/drive_c/users/$winuser/AppData/Roaming"
[ -d "$appdata" ] || fail "no %APPDATA% folder for the user $winuser"
data="$appdata/Ostrel Engineering/Skerrow"

# wine_ready: a Wine server that lists the lab's adapters. A new server starts
# Wine's services afresh, the driver that lists the adapters among them, and
# a program that asks before it is loaded finds none ("no active network
# adapter"); on a busy machine it often is not. So the server is kept running
# (-p, until wine_end or the cleanup) and the lab's address awaited first.
wine_ready() {
    "$wineserver" -p
    wait_for 60 bash -c '"$1" ipconfig 2>/dev/null | grep -q "10\.71\.1\.1"' _ "$wine" ||
        fail "Wine lists no adapter with the lab's address 10.71.1.1"
}

# check_program EXE [DATA-FOLDER]: one start, search, look and close of the
# program, whose log and settings are in DATA-FOLDER (the user's by default).
check_program() {
    local exe=$1 folder=${2:-$data}
    local log="$folder/Skerrow.log" ini="$folder/settings.ini"
    rm -rf "$folder"
    wine_ready
    "$wine" "$exe" &
    local program=$!
    if ! wait_for 60 grep -q 'Search ended\.' "$log" 2>/dev/null; then
        fail "no search ended in $log"
        kill "$program" 2>/dev/null
        return
    fi
    if [ "$folder" = "$data" ]; then
        pass "the log is in %APPDATA%\\Ostrel Engineering\\Skerrow\\ of user $winuser"
    else
        pass "the log is in ${folder#$WINEPREFIX/}"
    fi

    found "$log" >"$work/found"
    if diff "$work/expected" "$work/found" >"$work/found.diff"; then
        pass "every device found: $(wc -l <"$work/found") distinct \"Found\" lines, as the Linux build"
    else
        fail "the devices found differ from the Linux build's (< Linux, > Windows):"; cat "$work/found.diff"
    fi
    for address in 10.71.1.101 10.71.1.102 10.71.1.103 10.71.1.104 \
                   192.168.71.101 192.168.71.102 192.168.71.103 192.168.71.104; do
        grep -q "Found .*| IP: \"$address\"" "$log" || fail "no device found at $address"
    done
    # Every probe (four families) leaves through each lab address, and its
    # "Sent" line names the adapter; nothing leaves through the loopback or
    # the adapter that is down.
    local counts=""
    for address in 10.71.1.1 10.71.2.1 192.168.71.1; do
        counts+=" $(grep -c "Sent .* to 255.255.255.255 from \"$address\" via \"[^\"]\+\"" "$log")"
    done
    read -r a b c <<<"$counts"
    if [ "$a" -ge 4 ] && [ "$a" = "$b" ] && [ "$b" = "$c" ]; then
        pass "$a \"Sent\" lines from each lab address, each naming its adapter"
    else
        fail "\"Sent\" lines per address (10.71.1.1, 10.71.2.1, 192.168.71.1):$counts"
    fi
    grep -q 'Sent "IDENTIFY?" to 255.255.255.255' "$log" || fail "no Torvane probe sent"
    if grep -q 'Sent .* from "\(127\.0\.0\.1\|10\.71\.9\.1\)"' "$log"; then
        fail "a probe left through the loopback or the adapter that is down"
    fi
    echo "  adapters named in \"Sent\" lines: $(sed -n 's/.* via "\([^"]*\)".*/\1/p' "$log" | tr -d '\r' | sort -u | paste -sd, -)"

    local window
    window=$(xwininfo -root -tree 2>/dev/null | grep -o '0x[0-9a-f]* "Skerrow ver\. [^"]*"' | head -n1 | cut -d' ' -f1)
    if [ -z "$window" ]; then
        fail "no window titled \"Skerrow ver. ...\""
    elif xprop -id "$window" _NET_WM_ICON 2>/dev/null | grep -q 'Icon ('; then
        pass "the window carries the logo as its icon (title bar and task bar)"
    else
        fail "the window has no icon"
    fi
    if [ -n "$shot" ]; then
        sleep 1
        import -window root "$shot" && pass "screenshot $shot"
    fi

    # taskkill without /F asks the program's windows to close (WM_CLOSE),
    # as the window's close button does.
    "$wine" taskkill /IM "${exe##*[\\/]}" >/dev/null 2>&1
    local status=""
    if wait_for 30 bash -c "! kill -0 $program 2>/dev/null"; then
        wait "$program"; status=$?
    else
        kill "$program" 2>/dev/null
    fi
    [ "$status" = 0 ] && pass "closed through its window, exit status 0" || fail "no clean close (status '$status')"
    grep -q ' Shutdown\.' "$log" && pass "\"Shutdown.\" logged" || fail "no \"Shutdown.\" in the log"
    local layout=1
    for key in geometry state; do
        grep -q "^$key=" "$ini" 2>/dev/null || layout=0
    done
    grep -q '^headerState=' "$ini" 2>/dev/null || layout=0
    [ "$layout" = 1 ] && pass "the layout is in settings.ini beside the log" ||
        fail "settings.ini lacks the layout: $(cat "$ini" 2>/dev/null)"
    if [ "$(grep -c $'\r$' "$log")" = "$(wc -l <"$log")" ]; then
        pass "every log line ends with CR LF ($(wc -l <"$log") lines)"
    else
        fail "log lines without CR LF"
    fi
}

# wine_end: ends every process of this prefix, Wine's own services too. Not
# awaited on their own: now and then a device service outlives the programs
# for good, and "wineserver -w" with it.
wine_end() {
    "$wineserver" -k 2>/dev/null
    timeout 60 "$wineserver" -w 2>/dev/null || fail "Wine did not end"
}

# window_size TITLE-REGEX: "WIDTHxHEIGHT" of the first window so titled.
window_size() {
    local id
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1)
    [ -n "$id" ] || return 1
    xwininfo -id "$id" | awk '/^  Width:/ { w = $2 } /^  Height:/ { h = $2 } END { print w "x" h }'
}

# check_scaling EXE: the window and the Torvane dialog at 100, 150 and 200 %.
check_scaling() {
    local exe=$1 log="$data/Skerrow.log" dpi program size dialog
    local -A window_at dialog_at
    for dpi in 96 144 192; do
        rm -rf "$data"
        "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d $dpi /f >/dev/null 2>&1
        # Wine's own services may outlive reg.exe: ended, not awaited. The
        # server writes the registry as it ends.
        "$wineserver" -k 2>/dev/null
        timeout 60 "$wineserver" -w || fail "$dpi dpi: Wine did not end"
        wine_ready
        "$wine" "$exe" &
        program=$!
        if ! wait_for 60 grep -q 'Search ended\.' "$log" 2>/dev/null; then
            fail "$dpi dpi: no search ended"
            kill "$program" 2>/dev/null
            continue
        fi
        size=$(window_size '^Skerrow ver\.') || fail "$dpi dpi: no window"
        window_at[$dpi]=$size
        # Once the window has the keyboard: the filter (Ctrl+F) set to the
        # Torvane device's address, then into the list (Tab past "Search
        # Ranges..." and "Compare..."), its first row
        # selected (End, then Home), and Enter.
        local window
        window=$(xdotool search --onlyvisible --name '^Skerrow ver\.' 2>/dev/null | head -n1)
        if [ -n "$window" ]; then
            xdotool windowfocus "$window"
            wait_for 20 bash -c "[ \"\$(xdotool getwindowfocus)\" = $window ]" || fail "$dpi dpi: the window never had the keyboard"
            timeout 30 xdotool key ctrl+f
            timeout 30 xdotool type --delay 50 '10.71.1.103'
            timeout 30 xdotool key Tab Tab Tab End Home Return
        fi
        if wait_for 20 window_size '^Torvane connection settings$' >/dev/null; then
            dialog=$(window_size '^Torvane connection settings$')
            dialog_at[$dpi]=$dialog
        else
            fail "$dpi dpi: the Torvane dialog did not open"
        fi
        echo "  $dpi dpi: window ${window_at[$dpi]:-?}, Torvane dialog ${dialog_at[$dpi]:-?}"
        if [ "$dpi" = 192 ] && [ -n "$shot" ]; then
            import -window root "$shot-dialog.png" && pass "screenshot $shot-dialog.png"
            timeout 30 xdotool key Escape
            sleep 1
            import -window root "$shot-window.png" && pass "screenshot $shot-window.png"
        fi
        "$wine" taskkill /IM "${exe##*[\\/]}" >/dev/null 2>&1
        wait_for 30 bash -c "! kill -0 $program 2>/dev/null" || kill "$program" 2>/dev/null
        wait "$program" 2>/dev/null
        # Nothing of this run may answer in the next.
        "$wineserver" -k 2>/dev/null
        timeout 60 "$wineserver" -w || fail "$dpi dpi: Wine did not end"
    done
    # Each grows with the display's dots per inch, to within a tenth.
    local what at base
    for what in window dialog; do
        for dpi in 144 192; do
            if [ "$what" = window ]; then at=${window_at[$dpi]:-}; base=${window_at[96]:-}; else at=${dialog_at[$dpi]:-}; base=${dialog_at[96]:-}; fi
            [ -n "$at" ] && [ -n "$base" ] || continue
            if awk -v a="$at" -v b="$base" -v f="$dpi" 'BEGIN { split(a, x, "x"); split(b, y, "x"); r = f / 96;
                    w = x[1] / (y[1] * r); h = x[2] / (y[2] * r); exit !(w > 0.9 && w < 1.1 && h > 0.9 && h < 1.1) }'; then
                pass "the $what at $dpi dpi is $at, $dpi/96 of its $base at 96 dpi"
            else
                fail "the $what at $dpi dpi is $at against $base at 96 dpi, not $dpi/96 of it"
            fi
        done
    done
}

case $mode in
exe|dpi)
    winepath=""
    IFS=: read -r -a dirs <<<"${SKERROW_WINE_DLL_DIRS:-}"
    for dir in "${dirs[@]}"; do [ -n "$dir" ] && winepath+="${winepath:+;}Z:${dir//\//\\}"; done
    # Wine hands WINEQT_* to Windows programs as QT_*.
    export WINEPATH=$winepath WINEQT_PLUGIN_PATH="Z:${SKERROW_WINE_PLUGINS:-}"
    if [ "$mode" = exe ]; then
        check_program "$target"
    else
        check_scaling "$target"
    fi
    ;;
setup|msi)
    dir="$WINEPREFIX/drive_c/Program Files/Skerrow"
    # The firewall commands go to a recording stand-in for netsh.exe.
    netsh_log=$work/netsh.log
    if [ -n "${SKERROW_NETSH_RECORDER:-}" ]; then
        cp "$SKERROW_NETSH_RECORDER" "$WINEPREFIX/drive_c/windows/system32/netsh.exe"
        export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;netsh.exe=n" SKERROW_NETSH_LOG="Z:${netsh_log//\//\\}"
    else
        fail "no netsh.exe stand-in (SKERROW_NETSH_RECORDER) to record the firewall commands"
    fi
    program='C:\Program Files\Skerrow\bin\skerrow.exe'
    netsh='"C:\windows\system32\netsh.exe" advfirewall firewall'
    add_rule="$netsh add rule name=\"Skerrow\" dir=in action=allow program=\"$program\" enable=yes profile=private,domain"
    delete_rule="$netsh delete rule name=\"Skerrow\" program=\"$program\""
    ;;
esac

# For the packages' checks:
# netsh_lines FROM: the recorded firewall commands from line FROM on.
netsh_lines() { tail -n +"$1" "$netsh_log" 2>/dev/null | tr -d '\r' | unquote; }
unquote() { sed 's/^"\([^"]*\)" /\1 /'; }
# rules: how many firewall rules for the program the recorded commands leave
# (netsh adds one more rule of the same name with each add; a delete removes
# them all), or "?" for a command other than the two expected.
rules() {
    netsh_lines 1 | ADD=$(unquote <<<"$add_rule") DEL=$(unquote <<<"$delete_rule") awk '
        $0 == ENVIRON["ADD"] { n++; next } $0 == ENVIRON["DEL"] { n = 0; next } { bad = 1 }
        END { print bad ? "?" : n + 0 }'
}
# listed: "NAME VERSION" of each entry among the installed programs named
# Skerrow.
listed() {
    "$wine" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r' |
        awk '/^HKEY/ { if (name == "Skerrow") print name, version; name = ""; version = "" }
             $1 == "DisplayName" { name = $3 } $1 == "DisplayVersion" { version = $3 }
             END { if (name == "Skerrow") print name, version }'
}
# msi_version MSI: the ProductVersion the package holds.
msi_version() { msiinfo export "$1" Property | tr -d '\r' | awk '$1 == "ProductVersion" { print $2 }'; }
# msiexec ARGS...: the Windows Installer in the foreground, its status kept.
msiexec() {
    "$wine" msiexec "$@"
    local status=$?
    wine_end
    return $status
}
# check_installed WHAT: the program's files, the Start-menu entry, one
# entry among the installed programs of VERSION.
check_installed() {
    local what=$1 version=$2
    [ -f "$dir/bin/skerrow.exe" ] && pass "$what: installed silently into C:\\Program Files\\Skerrow" || fail "$what: nothing installed in $dir"
    local shortcuts
    shortcuts=$(find "$WINEPREFIX/drive_c" -ipath '*Start Menu*' -iname 'Skerrow.lnk')
    [ "$(grep -c . <<<"$shortcuts")" = 1 ] && pass "$what: one Start-menu entry: ${shortcuts#$WINEPREFIX/}" ||
        fail "$what: Start-menu entries: '$shortcuts'"
    local entries
    entries=$(listed)
    [ "$entries" = "Skerrow $version" ] && pass "$what: listed once among installed programs, version $version" ||
        fail "$what: installed programs named Skerrow: '$entries', not one of version $version"
}
# check_removed WHAT: nothing of the package left.
check_removed() {
    local what=$1
    [ ! -e "$dir" ] && pass "$what: C:\\Program Files\\Skerrow is gone" || { fail "$what: left behind:"; find "$dir"; }
    local left
    left=$(find "$WINEPREFIX/drive_c" -ipath '*Start Menu*' -iname '*skerrow*')
    [ -z "$left" ] && pass "$what: no Start-menu entry left" || fail "$what: Start-menu entries left: $left"
    [ -z "$(listed)" ] && pass "$what: no longer listed among installed programs" || fail "$what: still listed: $(listed)"
    "$wine" reg query 'HKLM\Software\Ostrel Engineering' >/dev/null 2>&1 &&
        fail "$what: HKLM\\Software\\Ostrel Engineering left in the registry" || pass "$what: no registry key of its own left"
}

case $mode in
exe|dpi)
    ;;
setup)
    # The installer runs in the foreground: its end ends this command.
    "$wine" "$target" /S
    wine_end
    if [ "$(tr -d '\r' <"$netsh_log" 2>/dev/null)" = "$add_rule" ]; then
        pass "the setup added the firewall rule (checked by default): $add_rule"
    else
        fail "the setup's firewall commands: '$(cat "$netsh_log" 2>/dev/null)', not '$add_rule'"
    fi
    [ -f "$dir/bin/skerrow.exe" ] && pass "installed silently into C:\\Program Files\\Skerrow" || fail "nothing installed in $dir"
    shortcut=$(find "$WINEPREFIX/drive_c" -ipath '*Start Menu*' -iname 'Skerrow.lnk' | head -n1)
    [ -n "$shortcut" ] && pass "Start-menu entry: ${shortcut#$WINEPREFIX/}" || fail "no Start-menu entry"
    "$wine" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Skerrow' /v UninstallString 2>/dev/null |
        grep -q Uninstall.exe && pass "listed among installed programs, with its uninstaller" || fail "not listed among installed programs"
    check_program "C:\\Program Files\\Skerrow\\bin\\skerrow.exe"
    "$wine" "$dir/Uninstall.exe" /S
    # The uninstaller runs on from a copy of itself: its work, the folder
    # gone and the rule's removal recorded, is what is awaited.
    wait_for 120 bash -c "[ ! -e \"\$1\" ] && [ \"\$(wc -l <\"\$2\")\" -ge 2 ]" _ "$dir" "$netsh_log"
    wine_end
    [ ! -e "$dir" ] && pass "uninstalled: C:\\Program Files\\Skerrow is gone" || { fail "left behind:"; find "$dir"; }
    if [ "$(tr -d '\r' <"$netsh_log" 2>/dev/null | tail -n +2)" = "$delete_rule" ]; then
        pass "the uninstaller removed the firewall rule: $delete_rule"
    else
        fail "the uninstaller's firewall commands: '$(tail -n +2 "$netsh_log" 2>/dev/null)', not '$delete_rule'"
    fi
    left=$(find "$WINEPREFIX/drive_c" -ipath '*Start Menu*' -iname '*skerrow*')
    [ -z "$left" ] && pass "no Start-menu entry left" || fail "Start-menu entries left: $left"
    "$wine" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Skerrow' >/dev/null 2>&1 &&
        fail "still listed among installed programs" || pass "no longer listed among installed programs"
    ;;
msi)
    older_version=$(msi_version "$older")
    version=$(msi_version "$target")
    echo "Upgrade from $older_version to $version"
    msiexec /i "Z:${older//\//\\}" /qn || fail "msiexec /i $(basename "$older") /qn ended with $?"
    check_installed "older package" "$older_version"
    # The Windows Installer quotes the path of netsh or not: the same
    # command either way.
    delete_rule=$(unquote <<<"$delete_rule") add_rule=$(unquote <<<"$add_rule")
    [ "$(rules)" = 1 ] && [ "$(netsh_lines 1 | tail -n1)" = "$add_rule" ] &&
        pass "the older package added the firewall rule: $add_rule" ||
        fail "the older package's firewall commands leave $(rules) rules: '$(netsh_lines 1)'"
    seen=$(netsh_lines 1 | wc -l)
    msiexec /i "Z:${target//\//\\}" /qn || fail "msiexec /i $(basename "$target") /qn ended with $?"
    check_installed "upgrade" "$version"
    files=$(find "$dir" -type f | wc -l)
    packaged=$(msiinfo export "$target" File | tail -n +4 | grep -c .)
    [ "$files" = "$packaged" ] && pass "upgrade: $files files in C:\\Program Files\\Skerrow, as many as the package holds" ||
        fail "upgrade: $files files installed, the package holds $packaged"
    # However the older version's removal and the newer one's installation
    # are ordered, one rule is left.
    if [ "$(rules)" = 1 ] && [ "$(netsh_lines $((seen + 1)) | grep -c .)" -ge 2 ]; then
        pass "upgrade: the older package's rule replaced, one rule left ($(netsh_lines $((seen + 1)) | awk '{ print $4 }' | paste -sd,))"
    else
        fail "upgrade: firewall commands leave $(rules) rules: '$(netsh_lines $((seen + 1)))'"
    fi
    seen=$(netsh_lines 1 | wc -l)
    check_program "C:\\Program Files\\Skerrow\\bin\\skerrow.exe"
    msiexec /x "Z:${target//\//\\}" /qn || fail "msiexec /x /qn ended with $?"
    check_removed "uninstalled"
    [ "$(netsh_lines $((seen + 1)))" = "$delete_rule" ] && [ "$(rules)" = 0 ] && pass "uninstalled: the firewall rule removed: $delete_rule" ||
        fail "uninstalled: firewall commands '$(netsh_lines $((seen + 1)))', not '$delete_rule'"
    seen=$(netsh_lines 1 | wc -l)
    [ -f "$data/Skerrow.log" ] && [ -f "$data/settings.ini" ] && pass "the user's log and settings are left" ||
        fail "the user's log or settings are gone: $(ls "$data" 2>&1)"

    # An administrator who leaves the rule out.
    msiexec /i "Z:${target//\//\\}" /qn FIREWALLRULE=0 || fail "msiexec /i ... FIREWALLRULE=0 ended with $?"
    check_installed "FIREWALLRULE=0" "$version"
    [ -z "$(netsh_lines $((seen + 1)))" ] && pass "FIREWALLRULE=0: no firewall rule added" ||
        fail "FIREWALLRULE=0: netsh ran: $(netsh_lines $((seen + 1)))"
    # An older version does not go over a newer one.
    msiexec /i "Z:${older//\//\\}" /qn && fail "the older package installed over the newer one" ||
        pass "the older package refuses to install over the newer one"
    check_installed "after the refused downgrade" "$version"
    # The same version built again replaces it rather than going beside it.
    msiexec /i "Z:${rebuilt//\//\\}" /qn FIREWALLRULE=0 || fail "msiexec /i of the rebuilt package ended with $?"
    check_installed "the same version rebuilt" "$version"
    [ "$(find "$dir" -type f | wc -l)" = "$packaged" ] && pass "the same version rebuilt: $packaged files" ||
        fail "the same version rebuilt: $(find "$dir" -type f | wc -l) files, the package holds $packaged"
    msiexec /x "Z:${rebuilt//\//\\}" /qn || fail "msiexec /x /qn ended with $?"
    check_removed "FIREWALLRULE=0, uninstalled"
    # Wine's Windows Installer takes the component for installed here and
    # deletes the rule that is not there, as the setup's uninstaller always
    # does: harmless. What counts is that none is added and none is left.
    if ! netsh_lines $((seen + 1)) | grep -q ' add rule ' && [ "$(rules)" = 0 ]; then
        pass "FIREWALLRULE=0, uninstalled: no rule added, none left"
    else
        fail "FIREWALLRULE=0, uninstalled: netsh ran: $(netsh_lines $((seen + 1)))"
    fi
    ;;
zip)
    dir="$WINEPREFIX/drive_c/users/$winuser/Desktop"
    mkdir -p "$dir"
    unzip -q "$target" -d "$dir"
    name=$(basename "$target" .zip)
    [ -f "$dir/$name/bin/skerrow.exe" ] && pass "unpacked to the Desktop" || fail "no bin/skerrow.exe in the archive"
    [ -f "$dir/$name/bin/portable" ] && pass "the archive holds bin\\portable" || fail "no bin/portable in the archive"
    # Without the installer, the readme tells how to let the replies in.
    grep -q 'netsh advfirewall firewall add rule name="Skerrow" dir=in action=allow program=' "$dir/$name/README.txt" 2>/dev/null &&
        pass "README.txt says how to add the firewall rule by hand" || fail "no firewall command in README.txt"
    # What the program writes: every file of the prefix newer than this
    # mark, and the registry as the ended server leaves it.
    wine_end
    registry_keys() { cat "$WINEPREFIX"/*.reg | tr -d '\r' | grep -i '^\[.*\(skerrow\|ostrel\)' | sort; }
    registry_keys >"$work/registry.before"
    touch "$work/mark"
    check_program "$dir/$name/bin/skerrow.exe" "$dir/$name/bin/data"
    wine_end
    outside=$(find "$WINEPREFIX/drive_c" -newer "$work/mark" ! -type d ! -path "$dir/$name/*")
    [ -z "$outside" ] && pass "portable: nothing written outside $name\\" || fail "portable: written outside its folder: $outside"
    [ ! -e "$appdata/Ostrel Engineering" ] && pass "portable: nothing in %APPDATA%" || fail "portable: $(find "$appdata/Ostrel Engineering")"
    if registry_keys | diff "$work/registry.before" - >"$work/registry.diff"; then
        pass "portable: no registry key of Skerrow or Ostrel Engineering ($(ls "$WINEPREFIX"/*.reg | xargs -n1 basename | paste -sd,))"
    else
        fail "portable: registry keys written:"; cat "$work/registry.diff"
    fi
    rm -rf "${dir:?}/$name"
    ;;
*)
    echo "unknown mode $mode" >&2; exit 2 ;;
esac

[ "$failures" = 0 ] && echo "All checks passed ($mode)." || echo "$failures checks failed ($mode)."
[ "$failures" = 0 ]
