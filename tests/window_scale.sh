#!/usr/bin/env bash
# The phone on an X server of the given size started here, at the scale it
# fits itself to or one fixed by its own option: it lies whole on the screen,
# its shape is the phone body's at that scale with no pixel of the key colour
# showing, its page is zoomed with it, keys pressed at their scaled places
# work and a press on the body drags it.
#   window_scale.sh <program> <screen WxH> <scale> <body extents at 1:1> <i-net key centre x,y at 1:1>
#                   <Mail key centre x,y at 1:1> [option...]
# Skips (77) without Xvfb, xdotool, ImageMagick or PHP.
set -u
. "$(dirname "$0")/x_window.sh"
program=$1 screen=$2 scale=$3 body=$4 key=$5 mailkey=$6
shift 6
for tool in Xvfb xdotool import xwininfo php; do command -v "$tool" >/dev/null || { echo "no $tool"; exit 77; }; done
work=$(mktemp -d)
xvfb= pid= web=
trap '[ -z "$pid" ] || { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }
      [ -z "$web" ] || { kill "$web" 2>/dev/null; wait "$web" 2>/dev/null; }
      [ -z "$xvfb" ] || { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; }
      rm -rf "$work"' EXIT
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=:$(cat "$work/display")
# A home page with a green box of 200 x 100 page pixels at its top-left
# corner, served on a free port of loopback.
mkdir "$work/site"
printf '<!DOCTYPE html><body style="margin:0;background:white"><div style="width:200px;height:100px;background:#00ff00"></div>' \
  >"$work/site/page.html"
port=$(php -r '$s = stream_socket_server("tcp://127.0.0.1:0"); echo explode(":", stream_socket_get_name($s, false))[1];')
php -S "127.0.0.1:$port" -t "$work/site" >"$work/web.log" 2>&1 &
web=$!
for _ in $(seq 50); do timeout 2 bash -c "exec 3<>/dev/tcp/127.0.0.1/$port" 2>/dev/null && break; sleep 0.1; done
printf 'http://127.0.0.1:%s/page.html\r\n' "$port" >"$work/url.txt"
cd "$work"
# The scale is the phone's own option's: none set for Qt from outside.
env -u QT_SCALE_FACTOR -u KURIVO_SCALE XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb \
  QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu "$program" "$@" >"$work/log" 2>&1 &
pid=$!
find_phone_window "$program" "$work/log"
sleep 1.5
info=$(xwininfo -id "$id")
value() { echo "$info" | awk -v k="$1" -F: '$1 ~ k {gsub(/ /, "", $2); print $2; exit}'; }
x=$(value "Absolute upper-left X") y=$(value "Absolute upper-left Y") w=$(value "Width") h=$(value "Height")
shape=$(xwininfo -id "$id" -shape | awk '/Window shape extents/ {print $4}')
sw=${screen%x*} sh=${screen#*x}
echo "screen $screen: window ${w}x${h}+${x}+${y}, shape $shape, scale $scale"
fail=0
[ $((x + w)) -le "$sw" ] && [ $((y + h)) -le "$sh" ] && [ "$x" -ge 0 ] && [ "$y" -ge 0 ] ||
  { echo "the phone is not whole on the screen"; fail=1; }
# The shape: the body's extents at 1:1, scaled, within a pixel of rounding.
read -r bw bh bx by <<<"$(echo "$body" | tr 'x+' '  ')"
read -r ew eh ex ey <<<"$(echo "$shape" | tr 'x+' '  ')"
awk -v s="$scale" -v a="$bw $bh $bx $by" -v b="$ew $eh $ex $ey" 'BEGIN {
  split(a, p, " "); split(b, q, " ");
  for (i = 1; i <= 4; i++) { d = p[i] * s - q[i]; if (d < -1.5 || d > 1.5) exit 1 } }' ||
  { echo "shape $shape is not the body $body at $scale"; fail=1; }
# No pixel of the key colour (RGB 255, 255, 0) shows anywhere on the screen.
import -window root "$work/before.png"
yellow=$(convert "$work/before.png" -fill black +opaque 'rgb(255,255,0)' -fill white -opaque 'rgb(255,255,0)' \
         -format '%[fx:int(mean*w*h+0.5)]' info:)
echo "key-colour pixels on the screen: $yellow"
[ "$yellow" -eq 0 ] || { echo "the key colour shows"; fail=1; }
# The page at the phone's scale: the green box's size on the screen, once
# the page has come (half a minute at most).
at() { awk -v s="$scale" -v v="$1" 'BEGIN { printf "%d", v * s + 0.5 }'; }
box=
for _ in $(seq 60); do
  import -window root "$work/before.png"
  convert "$work/before.png" -fill black +opaque 'rgb(0,255,0)' -fill white -opaque 'rgb(0,255,0)' "$work/green.png"
  if [ "$(convert "$work/green.png" -format '%[fx:mean>0]' info:)" = 1 ]; then
    box=$(convert "$work/green.png" -format '%@' info:)
    break
  fi
  sleep 0.5
done
echo "page box: ${box:-none}, $(at 200)x$(at 100) expected"
read -r gw gh _ <<<"$(echo "${box:-0x0+0+0}" | tr 'x+' '  ')"
near() { [ $(($1 - $2)) -le 2 ] && [ $(($2 - $1)) -le 2 ]; }
near "$gw" "$(at 200)" && near "$gh" "$(at 100)" || { echo "the page is not at the phone's scale"; fail=1; }
# The i-net key at its scaled place opens the URL panel, whose face colour
# then shows on the phone screen where the web page was.
kx=$(at "${key%,*}") ky=$(at "${key#*,}")
# A spot of the panel's own face: left of its button, below its text.
px=$(( x + $(at 66) )) py=$(( y + $(at 300) ))
colour() { convert "$1" -format "%[pixel:p{$px,$py}]" info:; }
echo "panel spot before: $(colour "$work/before.png")"
xdotool mousemove $((x + kx)) $((y + ky)) click 1
sleep 1
import -window root "$work/after.png"
after=$(colour "$work/after.png")
echo "i-net key at $((x + kx)),$((y + ky)); panel spot after: $after"
case $after in
  "srgb(185,209,234)") ;;
  *) echo "the URL panel did not open"; fail=1 ;;
esac
# The Mail key at its scaled place turns the screen to the mail menu: the
# panel's face goes.
mx=$(at "${mailkey%,*}") my=$(at "${mailkey#*,}")
xdotool mousemove $((x + mx)) $((y + my)) click 1
sleep 1
import -window root "$work/mail.png"
mail=$(colour "$work/mail.png")
echo "Mail key at $((x + mx)),$((y + my)); panel spot after: $mail"
[ "$mail" != "$after" ] || { echo "the mail menu did not open"; fail=1; }
# A press on the body at its scaled place drags the phone.
gx=$((x + $(at 200))) gy=$((y + $(at 20)))
xdotool mousemove "$gx" "$gy" mousedown 1 sleep 0.3 mousemove $((gx + 20)) $((gy + 10)) sleep 0.3 \
  mousemove $((gx + 50)) $((gy + 30)) sleep 0.3 mouseup 1
sleep 0.5
moved=$(xwininfo -id "$id" | awk -F: '/Absolute upper-left X/ {gsub(/ /, "", $2); x = $2}
                                     /Absolute upper-left Y/ {gsub(/ /, "", $2); print x "," $2}')
echo "dragged from $x,$y to $moved"
[ "$moved" = "$((x + 50)),$((y + 30))" ] || { echo "the phone did not follow the drag"; fail=1; }
[ -z "${KEEP_SHOTS:-}" ] || cp "$work"/*.png "$KEEP_SHOTS"/
exit $fail
