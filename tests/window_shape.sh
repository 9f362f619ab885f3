#!/usr/bin/env bash
# The real window on an X server: borderless at the screen's top-left corner,
# its shape cut to the phone body, so the rest lets clicks through.
#   window_shape.sh <program> <expected shape extents>
# Skips (77) without a display.
set -u
. "$(dirname "$0")/x_window.sh"
program=$1 expected=$2
[ -n "${DISPLAY:-}" ] || { echo "no display"; exit 77; }
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$work"' EXIT
printf 'about:blank\r\n' > "$work/url.txt"
cd "$work"
QT_QPA_PLATFORM=xcb "$program" >"$work/log" 2>&1 &
pid=$!
find_phone_window "$program" "$work/log"
sleep 1
info=$(xwininfo -id "$id")
shape=$(xwininfo -id "$id" -shape | awk '/Window shape extents/ {print $4}')
echo "$info" | grep -E "Absolute upper-left|Width|Height"
echo "shape extents: $shape"
fail=0
echo "$info" | grep -q "Absolute upper-left X:  0" || { echo "not at the left edge"; fail=1; }
echo "$info" | grep -q "Absolute upper-left Y:  0" || { echo "not at the top edge"; fail=1; }
[ "$shape" = "$expected" ] || { echo "shape $shape, expected $expected"; fail=1; }
exit $fail
