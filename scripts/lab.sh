#!/usr/bin/env bash
# Tries Skerrow without devices and without touching this PC's own network:
# builds Skerrow and the device emulator, then starts Skerrow inside a network
# lab of its own (tests/lab/netlab.sh) with emulated devices of every family.
#
#   sudo -E bash scripts/lab.sh [DEVICE-LIST]
#   sudo bash scripts/lab.sh --screenshot FILE [--dpi N] [--dialog [--fixed ADDRESS]] [--assign FIRST] [--filter TEXT]
#                            [--ranges TEXT] [--routed] [--plan CSV [--verify]] [--compare SAVED-LIST] [--site FILE] [--watch AWAY] [DEVICE-LIST]   (headless, under Xvfb)
#   sudo -E bash scripts/lab.sh --routed [DEVICE-LIST]
#
# --dpi N gives the X screen N dots per inch (96 is 100 %, 192 is 200 %), with
# the screen and the window's size grown alike. --dialog opens the settings
# dialog of the first Torvane device before the picture is taken, --filter
# TEXT types TEXT into the filter field first (both with xdotool); with
# --fixed ADDRESS the dialog is given ADDRESS as its fixed address (mask
# 255.255.255.0, gateway 10.71.1.1) and OK is pressed, and the picture is of
# the dialog alone once the address check has answered. --assign
# FIRST selects every row, opens "Assign Addresses", types FIRST as the first
# address and applies; the picture shows the outcomes. --ranges TEXT opens
# "Search Ranges" (Ctrl+R) and types TEXT into its list, a newline in TEXT
# starting the next line; the picture is of that dialog alone. --routed adds
# the lab's router with eight device subnets behind it, plays the devices of
# tools/devemu/routed-devices.txt there besides the list's own, and gives the
# program those subnets as its search ranges; --plan CSV right-clicks the first
# row, chooses "Assign Addresses from Plan..." and types CSV's path into the
# file dialog, and the picture is of the plan's preview; with --verify it is
# taken after Apply and Verify; with --filter the pointer then
# rests on the first row's address, so the picture shows its tool tip. --compare
# SAVED-LIST opens "Compare with Saved List" (Ctrl+O) with that file once the
# first search has ended (tools/devemu/lab-last-visit.csv is the lab devices'
# list of an earlier visit); the window is widened for the marks. --site FILE
# opens FILE with the Site button's "Open Site..." once the first search has
# ended (tools/devemu/lab-site.json labels the lab's devices); the window is
# widened for the marks and the Label and Note columns. --watch AWAY turns
# the watch on (Ctrl+Shift+W) with a system tray (trayer) at the screen's
# foot, gives the tray the keyboard once the first search has ended, so that
# the window is no longer the active one, and takes the devices at the
# addresses of AWAY (blank-separated) away through the emulator's control
# file: the picture shows the notification of them gone. QT_FONT_DPI
# and the other Qt variables of the caller reach the program.
# DEVICE-LIST defaults to tools/devemu/lab-devices.txt (format: tools/devemu/README.md).
# Root is needed for the network namespaces; -E keeps DISPLAY for the window.
# The log and settings of a lab run go to a temporary folder.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)

# Paths given here are taken relative to the folder the script was called
# from, before it moves to the repository.
shot=""
dpi=96
dialog=""
fixed=""
filter=""
assign=""
ranges=""
routed=0
plan=""
verify=""
compare=""
site=""
away=""
if [ "${1:-}" = "--screenshot" ]; then
    usage="usage: $0 --screenshot FILE [--dpi N] [--dialog [--fixed ADDRESS]] [--assign FIRST] [--filter TEXT] [--ranges TEXT] [--routed] [--plan CSV [--verify]] [--compare SAVED-LIST] [--site FILE] [--watch AWAY] [DEVICE-LIST]"
    [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }
    shot=$(realpath -m -- "$2")
    shift 2
    while [ $# -gt 0 ]; do
        case $1 in
        --dpi) [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }; dpi=$2; shift 2 ;;
        --dialog) dialog=1; shift ;;
        --fixed) [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }; fixed=$2; shift 2 ;;
        --assign) [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }; assign=$2; shift 2 ;;
        # Typed into the filter field (Ctrl+F, then the text) before the picture.
        --filter) [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }; filter=$2; shift 2 ;;
        --ranges) [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }; ranges=$2; shift 2 ;;
        --routed) routed=1; shift ;;
        --plan) [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }; plan=$(realpath -e -- "$2"); shift 2 ;;
        --verify) verify=1; shift ;;
        --compare) [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }; compare=$(realpath -e -- "$2"); shift 2 ;;
        --site) [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }; site=$(realpath -e -- "$2"); shift 2 ;;
        --watch) [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }; away=$2; shift 2 ;;
        *) break ;;
        esac
    done
fi
if [ "${1:-}" = "--routed" ]; then
    routed=1
    shift
fi
devices=$(realpath -e -- "${1:-$root/tools/devemu/lab-devices.txt}")
router=""
[ "$routed" = 1 ] && router=--router
cd "$root"

bash scripts/deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKERROW_WERROR=ON -DSKERROW_BUILD_TESTS=OFF >/dev/null
cmake --build build-release --target skerrow skerrow-devemu

data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
if [ -n "$shot" ]; then
    # A roomier window than the first-start default, for the picture.
    mkdir -p "$data/Ostrel Engineering/Skerrow"
    cp docs/screenshot-settings.ini "$data/Ostrel Engineering/Skerrow/settings.ini"
fi
routedDevices=""
if [ "$routed" = 1 ]; then
    routedDevices="$root/tools/devemu/routed-devices.txt"
    mkdir -p "$data/Ostrel Engineering/Skerrow"
    printf '\n[Search]\nranges=10.73.1.0/24, 10.73.2.0/24, 10.73.3.0/24, 10.73.4.0/24, 10.73.5.0/24, 10.73.6.0/24, 10.73.7.0/24, 10.73.8.0/24, 10.99.0.0/24\n' \
        >>"$data/Ostrel Engineering/Skerrow/settings.ini"
fi
if [ -n "$away" ]; then
    # Searches back to back, a device gone after one without it.
    printf '\n[Watch]\nintervalSeconds=1\nmissedSearches=1\n' >>"$data/Ostrel Engineering/Skerrow/settings.ini"
fi

export SKERROW_ROOT="$root" SKERROW_DEVICES="$devices" SKERROW_SHOT="$shot" SKERROW_FILTER="$filter" XDG_DATA_HOME="$data"
export SKERROW_RANGES="$ranges" SKERROW_ROUTED_DEVICES="$routedDevices" SKERROW_COMPARE="$compare" SKERROW_SITE="$site"
export SKERROW_AWAY="$away" SKERROW_CONTROL="$data/control"
width=880 height=400
[ -n "$assign" ] && width=1000 height=560
# The range editor is wider than the window: room for the reasons beside
# its lines.
[ -n "$ranges" ] && width=1100 height=560
[ "$routed" = 1 ] && width=1000 height=560
# The plan's table has its settings beside each device.
[ -n "$plan" ] && width=1600 height=640
[ -n "$compare" ] && width=1140 height=480
[ -n "$site" ] && width=1500 height=480
# The window and a strip below it for the tray, as a desktop's panel.
[ -n "$away" ] && width=880 height=424
export SKERROW_PLAN="$plan" SKERROW_VERIFY="$verify"
export SKERROW_SHOT_SCREEN="$((width * dpi / 96))x$((height * dpi / 96))x24 -dpi $dpi" SKERROW_SHOT_DIALOG="$dialog" SKERROW_ASSIGN="$assign"
export SKERROW_FIXED="$fixed"
bash tests/lab/netlab.sh $router bash -c '
    set -eu
    fifo=$(mktemp -u); mkfifo "$fifo"
    ip netns exec "$SKERROW_LAB_DEV_NS" "$SKERROW_ROOT/build-release/tools/devemu/skerrow-devemu" \
        --control-file "$SKERROW_CONTROL" "$SKERROW_DEVICES" $SKERROW_ROUTED_DEVICES >"$fifo" &
    emulator=$!
    # The program searches at once: start it only when every device listens.
    while read -r line; do [ "$line" = ready ] && break; done <"$fifo"
    cat "$fifo" >/dev/null &
    if [ -n "$SKERROW_SHOT" ]; then
        xvfb-run -a -s "-screen 0 $SKERROW_SHOT_SCREEN" bash -c "
            \"$SKERROW_ROOT/build-release/skerrow\" & app=\$!
            sleep 5
            # No window manager gives the window the keyboard: xdotool does.
            if [ -n \"\$SKERROW_FILTER\" ]; then
                xdotool search --sync --name \"^Skerrow ver\" windowfocus --sync key ctrl+f type \"\$SKERROW_FILTER\"
                sleep 1
            fi
            if [ -n \"\$SKERROW_ROUTED_DEVICES\" ] && [ -n \"\$SKERROW_FILTER\" ]; then
                # The pointer rests on the address of the first row: its mark
                # shows its tool tip.
                window=\$(xdotool search --sync --name \"^Skerrow ver\")
                xdotool mousemove --window \$window 110 88
                sleep 2
            fi
            if [ -n \"$SKERROW_SHOT_DIALOG\" ]; then
                # Into the list (from the filter field, past the Search Ranges... and
                # Compare... buttons: Tab three times), its first row
                # selected (End, then Home), then Enter (with a device list of
                # one Torvane device, its dialog).
                window=\$(xdotool search --sync --name \"^Skerrow ver\")
                xdotool windowfocus --sync \$window key ctrl+f key Tab key Tab key Tab key End key Home key Return
                sleep 2
                if [ -n \"\$SKERROW_FIXED\" ]; then
                    # From the first choice (automatic) down to the fixed
                    # address, then its three fields, then OK. The check
                    # answers within its second.
                    dialog=\$(xdotool search --sync --name \" settings\$\" | head -1)
                    xdotool windowfocus --sync \$dialog
                    sleep 1
                    xdotool key Down key Tab type \"\$SKERROW_FIXED\"
                    xdotool key Tab type 255.255.255.0
                    xdotool key Tab type 10.71.1.1
                    xdotool key Return
                    sleep 4
                fi
            fi
            if [ -n \"\$SKERROW_ASSIGN\" ]; then
                # Every row selected (Home, then Shift+End), Enter opens the
                # dialog for them all; the first address typed, Enter applies.
                sleep 4
                window=\$(xdotool search --sync --name \"^Skerrow ver\")
                xdotool windowfocus --sync \$window key ctrl+f key Tab key Tab key Tab key End key Home key shift+End key Return
                dialog=\$(xdotool search --sync --name \"^Assign Addresses\")
                xdotool windowfocus --sync \$dialog type \"\$SKERROW_ASSIGN\"
                xdotool key Return
                sleep 8
            fi
            if [ -n \"\$SKERROW_COMPARE\" ]; then
                # After the first search, so that the devices not heard are
                # listed too; the window widened for the column of marks.
                sleep 5
                window=\$(xdotool search --sync --name \"^Skerrow ver\")
                xdotool windowsize \$window 1120 460
                xdotool windowfocus --sync \$window key ctrl+o
                dialog=\$(xdotool search --sync --name \"^Compare with Saved List\$\")
                xdotool windowfocus --sync \$dialog type \"\$SKERROW_COMPARE\"
                xdotool key Return
                sleep 2
            fi
            if [ -n \"\$SKERROW_SITE\" ]; then
                # After the first search, as for --compare: the Site button
                # (left of Compare..., at the right edge of the window however wide), its first entry, then the path of the file.
                sleep 5
                window=\$(xdotool search --sync --name \"^Skerrow ver\")
                xdotool windowsize \$window 1480 460
                sleep 1
                xdotool mousemove --window \$window 1344 20 click 1
                sleep 1
                xdotool key Down key Return
                dialog=\$(xdotool search --sync --name \"^Open Site\$\")
                xdotool windowfocus --sync \$dialog type \"\$SKERROW_SITE\"
                xdotool key Return
                sleep 2
            fi
            if [ -n \"\$SKERROW_AWAY\" ]; then
                # A tray that takes the icon the program shows for its
                # notifications (XEmbed); no notification service on a
                # session bus, so Qt draws its own balloon.
                trayer --edge bottom --align right --widthtype request --height 24 --tint 0xd0d0d0 --transparent true &
                log=\"\$XDG_DATA_HOME/Ostrel Engineering/Skerrow/Skerrow.log\"
                window=\$(xdotool search --sync --name \"^Skerrow ver\")
                xdotool windowfocus --sync \$window key ctrl+shift+w
                # Every device has answered the first search within its first
                # seconds: taken away then, they are all missed by the next,
                # gone together at its end.
                sleep 3
                for address in \$SKERROW_AWAY; do echo \"away \$address\" >>\"$SKERROW_CONTROL\"; done
                xdotool windowfocus --sync \$(xdotool search --sync --onlyvisible --class trayer | head -1)
                until grep -q \"Watch: gone\" \"\$log\" 2>/dev/null; do sleep 1; done
                sleep 2
            fi
            if [ -n \"\$SKERROW_PLAN\" ]; then
                # After the first search: the context menu of the first row,
                # its last entry, the path of the plan into the file dialog.
                sleep 4
                window=\$(xdotool search --sync --name \"^Skerrow ver\")
                xdotool mousemove --window \$window 110 88 click 3
                sleep 1
                xdotool key Up key Return
                # A search while windows come and go can fail: again until it
                # finds the file dialog.
                chooser=
                while [ -z \"\$chooser\" ]; do
                    sleep 1
                    chooser=\$(xdotool search --name \"^Load Plan\" 2>/dev/null | head -1 || true)
                done
                sleep 1
                xdotool windowfocus --sync \$chooser type \"\$SKERROW_PLAN\"
                xdotool key Return
                sleep 2
                dialog=\$(xdotool search --name \"^Assign Addresses from Plan\" | head -1)
                # Wider, its height kept: the status column says why a line
                # is refused.
                eval \$(xdotool getwindowgeometry --shell \$dialog)
                xdotool windowsize \$dialog 1300 \$HEIGHT
                sleep 1
                if [ -n \"\$SKERROW_VERIFY\" ]; then
                    xdotool windowfocus --sync \$dialog key alt+a
                    sleep 6
                    xdotool windowfocus --sync \$dialog key alt+v
                    sleep 12
                fi
                import -window \$dialog \"$SKERROW_SHOT\"
            elif [ -n \"\$SKERROW_FIXED\" ]; then
                import -window \$dialog \"$SKERROW_SHOT\"
            elif [ -n \"\$SKERROW_AWAY\" ]; then
                # The events list, the notification and the tray below it.
                import -window root -crop 880x209+0+215 +repage \"$SKERROW_SHOT\"
            elif [ -n \"\$SKERROW_RANGES\" ]; then
                # The dialog opens with the keyboard in its list.
                window=\$(xdotool search --sync --name \"^Skerrow ver\")
                xdotool windowfocus --sync \$window key ctrl+r
                dialog=\$(xdotool search --sync --name \"^Search Ranges\$\")
                xdotool windowfocus --sync \$dialog
                # A line at a time: xdotool types a newline as no key Qt reads.
                next=
                while IFS= read -r line; do
                    if [ -n \"\$next\" ]; then xdotool key Return; fi
                    next=1
                    xdotool type \"\$line\"
                done <<< \"\$SKERROW_RANGES\"
                sleep 1
                import -window \$dialog \"$SKERROW_SHOT\"
            else
                import -window root \"$SKERROW_SHOT\"
            fi
            kill \$app"
    else
        "$SKERROW_ROOT/build-release/skerrow" || true
    fi
    kill "$emulator" 2>/dev/null || true
    wait "$emulator" 2>/dev/null || true
    rm -f "$fifo"
'
