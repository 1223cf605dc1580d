#!/usr/bin/env bash
# Draws the program's icons with ImageMagick's convert: the four 512x512 button
# icons, the multi-size window icon, and the desktop menu icons (one PNG per
# size of the window icon, under hicolor/, installed on Linux). The images are
# committed; run this again only to change them.
#
#   bash res/make-icons.sh
#
# Shapes are thick and simple so that they still read at button size (24 to
# 32 pixels), where one pixel is about twenty of these.
set -eu
cd "$(dirname "$0")"

S=512
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# A drawing primitive for an arc band with round ends: centre CX,CY, radius R,
# width W, from angle A0 to A1 in degrees (clockwise from three o'clock).
# Built from filled shapes because convert closes stroked open paths.
band() {
    awk -v cx="$1" -v cy="$2" -v r="$3" -v w="$4" -v a0="$5" -v a1="$6" 'BEGIN {
        pi = 3.14159265; n = 48; ri = r - w / 2; ro = r + w / 2; pts = "";
        for (i = 0; i <= n; i++) { a = (a0 + (a1 - a0) * i / n) * pi / 180;
            pts = pts sprintf(" %.1f,%.1f", cx + ro * cos(a), cy + ro * sin(a)) }
        for (i = n; i >= 0; i--) { a = (a0 + (a1 - a0) * i / n) * pi / 180;
            pts = pts sprintf(" %.1f,%.1f", cx + ri * cos(a), cy + ri * sin(a)) }
        printf "polygon%s", pts;
        for (k = 0; k <= 1; k++) { a = (k ? a1 : a0) * pi / 180; x = cx + r * cos(a); y = cy + r * sin(a);
            printf " circle %.1f,%.1f %.1f,%.1f", x, y, x + w / 2, y }
    }'
}

# Magnifier: a lens with a light glass and a heavy handle at the lower right.
convert -size ${S}x${S} xc:none \
    -stroke '#2f3e46' -strokewidth 58 -fill '#d6ecfa' \
    -draw 'circle 208,208 208,350' \
    -fill none -stroke '#2f3e46' -strokewidth 92 -draw 'stroke-linecap round line 330,330 448,448' \
    -stroke none -fill '#ffffff' -draw "$(band 208 208 84 22 200 250)" \
    search.png

# Stop: a red octagon with a white square, the sign everyone knows.
oct=""
for i in 0 1 2 3 4 5 6 7; do
    read -r x y < <(awk -v i="$i" 'BEGIN { a = (22.5 + 45 * i) * 3.14159265 / 180;
                                            printf "%.1f %.1f\n", 256 + 244 * cos(a), 256 + 244 * sin(a) }')
    oct="$oct $x,$y"
done
convert -size ${S}x${S} xc:none \
    -fill '#d32f2f' -stroke '#9a1b1b' -strokewidth 16 -draw "polygon$oct" \
    -stroke none -fill '#ffffff' -draw 'roundrectangle 166,166 346,346 18,18' \
    stop.png

# Settings: a gear of eight teeth with a round hole.
teeth=""
for i in 0 1 2 3 4 5 6 7; do
    teeth="$teeth push graphic-context translate 256,256 rotate $((i * 45)) roundrectangle -46,-248 46,-150 14,14 pop graphic-context"
done
convert -size ${S}x${S} xc:none \
    -fill '#455a64' -stroke none -draw "$teeth" -draw 'circle 256,256 256,438' \
    \( -size ${S}x${S} xc:none -fill black -draw 'circle 256,256 256,334' \) \
    -compose DstOut -composite \
    settings.png

# Web: a globe with its outline, one meridian ellipse, the axis and three
# parallels, on a pale disc so that it stands out on any button face.
convert -size ${S}x${S} xc:none \
    -fill '#e3f0fd' -stroke '#1565c0' -strokewidth 40 -draw 'circle 256,256 256,30' \
    -fill none -strokewidth 28 \
    -draw 'ellipse 256,256 96,226 0,360' \
    -draw 'line 256,30 256,482' \
    -draw 'line 30,256 482,256' \
    -draw 'line 78,146 434,146' \
    -draw 'line 78,366 434,366' \
    web.png

# Logo: a teal tile with a device and three waves, for finding devices
# on the network.
convert -size ${S}x${S} xc:none \
    -fill '#0b6e75' -stroke none -draw 'roundrectangle 8,8 504,504 96,96' \
    -fill '#ffffff' -draw 'roundrectangle 104,316 196,408 18,18' \
    -draw "$(band 150 362 126 44 270 360)" \
    -draw "$(band 150 362 218 44 270 360)" \
    -fill '#7fe3d8' -draw "$(band 150 362 310 44 270 360)" \
    "$tmp/logo.png"
convert "$tmp/logo.png" -depth 8 -define icon:auto-resize=256,128,64,48,32,24,16 Logo.ico

# The desktop menu icons are the window icon's own frames, so that the menu
# and the title bar show the same pixels at every size.
convert Logo.ico -format '%p %w\n' info: | while read -r frame size; do
    mkdir -p "hicolor/${size}x${size}/apps"
    convert "Logo.ico[$frame]" -depth 8 -define png:exclude-chunks=date,time -strip \
        "hicolor/${size}x${size}/apps/skerrow.png"
done

# Strip the time stamps so that a rerun of this script changes nothing.
for f in search.png stop.png settings.png web.png; do
    convert "$f" -depth 8 -define png:exclude-chunks=date,time -strip "$tmp/$f" && mv "$tmp/$f" "$f"
done

# The buttons' images at the sizes a button draws them (16 pixels, times the
# screen's scale up to 4), as raw 8-bit RGBA rows without a header: shown
# without decoding or scaling anything, and without loading Qt's image format
# plugins, which the first frame otherwise waited for.
mkdir -p buttons
for f in search stop settings web; do
    for size in 16 24 32 48 64; do
        convert "$f.png" -resize ${size}x${size} -depth 8 "RGBA:buttons/$f-$size.rgba"
    done
done
