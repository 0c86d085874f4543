#!/usr/bin/env bash
# Starts the application on the display of the test run, captures its window and checks that the editor's header
# is drawn: the header's background at the left edge and, inside the title's place, pixels of another colour (the
# title's text). Exit 77 (skipped) without a display or without xdotool and imagemagick.
set -u

app="$1"
window_timeout_seconds=15
background="17181C"   # the editor's background
title_x=8             # the title's place in the header, logical pixels at 100 %
title_y=4
title_width=150
title_height=24
scan_rows=120         # the editor's top lies within this many rows of the window's top

if [ -z "${DISPLAY:-}" ] || ! command -v xdotool >/dev/null 2>&1 || ! command -v import >/dev/null 2>&1; then
    echo "no display, xdotool or imagemagick: skipped"
    exit 77
fi

. "$(dirname "$0")/wait-for-window-manager.sh"
if ! wait_for_window_manager 30; then
    echo "no window manager runs on $DISPLAY within 30 s"
    exit 1
fi

home="$(mktemp -d /tmp/piomega-header-home-XXXXXX)"
HOME="$home" "$app" >"$home/app.out" 2>&1 &
pid=$!
trap 'kill -TERM "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$home"' EXIT

# The editor's top-left corner in a capture of the window: the first row in which its background fills at least
# 100 pixels, and the first pixel of that row that shows it (the window may carry a border). A loaded machine can
# take a while to map and paint the window, so the capture is retried.
left=""
top=""
for _ in $(seq 1 $((window_timeout_seconds * 2))); do
    sleep 0.5
    window="$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)"
    [ -n "$window" ] || continue
    import -window "$window" "$home/window.png" 2>/dev/null || continue
    # Pixels as "x y RRGGBB" for the window's top-left part.
    convert "$home/window.png" -crop "400x${scan_rows}+0+0" +repage txt:- |
        awk -F'[ ,:#]+' 'NR > 1 { print $1, $2, toupper(substr($0, index($0, "#") + 1, 6)) }' >"$home/pixels.txt"
    read -r left top < <(awk -v bg="$background" '$3 == bg { n[$2]++; if (!($2 in first)) first[$2] = $1 }
        END { for (y = 0; y < 1000; ++y) if (n[y] >= 100) { print first[y], y; exit } }' "$home/pixels.txt")
    [ -n "${top:-}" ] && break
done
if [ -z "${window:-}" ]; then
    echo "the application shows no window"
    cat "$home/app.out"
    exit 1
fi
if [ -z "${top:-}" ]; then
    echo "no editor background ($background) found in the window's top rows"
    exit 1
fi

read -r other same < <(awk -v bg="$background" -v x0="$((left + title_x))" -v y0="$((top + title_y))" -v w="$title_width" -v h="$title_height" '
    $1 >= x0 && $1 < x0 + w && $2 >= y0 && $2 < y0 + h { if ($3 == bg) s++; else o++ }
    END { print o + 0, s + 0 }' "$home/pixels.txt")
echo "editor at ($left, $top); in the title's place $other pixels differ from the background, $same match it"
if [ "$other" -lt 100 ] || [ "$same" -lt 100 ]; then
    echo "the header's title is not drawn"
    exit 1
fi
echo "the window shows the editor's header with its title"
