#!/usr/bin/env bash
# The real program on an X server, with GL as a desktop gives it: the window
# carries the application title alone, and nothing is written under the
# home folder (no shader caches, no engine data).
#   x_session.sh <program> <title>
# Skips (77) without a display.
set -u
. "$(dirname "$0")/x_window.sh"
program=$1 title=$2
[ -n "${DISPLAY:-}" ] || { echo "no display"; exit 77; }
work=$(mktemp -d)
home=$work/home
mkdir -p "$home"
pid= php=
# The phone runs in a process group of its own, with the bus started for it:
# stopping the group leaves no bus daemon behind.
stop_phone() { [ -z "$pid" ] || { kill -- -"$pid" 2>/dev/null; wait "$pid" 2>/dev/null; pid=; }; }
trap 'stop_phone; kill $php 2>/dev/null; wait $php 2>/dev/null; rm -rf "$work"' EXIT
# A page that draws with the GPU path: canvas, WebGL and a CSS transform.
cat > "$work/page.html" <<'HTML'
<!DOCTYPE html><html><head><meta charset="UTF-8"><title>page</title></head>
<body style="transform: rotate(2deg)"><canvas id="c" width="200" height="200"></canvas>
<script>var g = document.getElementById('c').getContext('webgl');
if (g) { g.clearColor(1, 0, 0, 1); g.clear(g.COLOR_BUFFER_BIT); }</script></body></html>
HTML
port=$((20000 + $$ % 20000))
php -S 127.0.0.1:$port -t "$work" >/dev/null 2>&1 &
php=$!
printf 'http://127.0.0.1:%s/page.html\r\n' $port > "$work/url.txt"
cd "$work"
# A desktop session has its message bus; without one, the bus library would
# start one of its own and note it under ~/.dbus.
bus=
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || bus=dbus-run-session
setsid env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME HOME="$home" \
  QT_QPA_PLATFORM=xcb $bus "$program" >"$work/log" 2>&1 &
pid=$!
find_phone_window "$program" "$work/log"
sleep 6
fail=0
shown=$(xprop -id "$id" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p')
echo "window title: $shown"
[ "$shown" = "$title" ] || { echo "title \"$shown\", expected \"$title\""; fail=1; }
stop_phone
written=$(cd "$home" && find . -mindepth 1 | head -20)
[ -z "$written" ] || { echo "written under the home folder:"; echo "$written"; fail=1; }
exit $fail
