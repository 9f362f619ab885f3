#!/usr/bin/env bash
# Japanese typed through fcitx5 and Mozc by a pupil's account (not root)
# reaches the recipient: the tall phone runs as an unprivileged user with the
# input method on that user's session bus, as a desktop log-in starts it;
# romaji typed into the body are converted by Mozc, and the mail the class
# server then holds carries the Japanese.
#   ime_pupil.sh <kurivo-tall> <server folder>
# Needs root (to run the phone as another user); skips (77) without it, or
# without Xvfb, xdotool, fcitx5 or Mozc.
set -u
. "$(dirname "$0")/x_window.sh"
program=$1 server=$2
[ "$(id -u)" -eq 0 ] || { echo "not root"; exit 77; }
for tool in Xvfb xdotool fcitx5 fcitx5-remote dbus-launch setpriv php; do
  command -v "$tool" >/dev/null || { echo "no $tool"; exit 77; }
done
[ -e /usr/lib/x86_64-linux-gnu/fcitx5/fcitx5-mozc.so ] || ls /usr/lib/*/fcitx5/*mozc* >/dev/null 2>&1 ||
  { echo "no Mozc for fcitx5"; exit 77; }
pupil=nobody
uid=$(id -u "$pupil") gid=$(id -g "$pupil")
work=$(mktemp -d)
chmod 755 "$work"
xvfb= php= session=
stop() {
  # The pupil's session: the phone, the input method and the bus, as one group.
  [ -z "$session" ] || { kill -- -"$session" 2>/dev/null; wait "$session" 2>/dev/null; }
  [ -z "$php" ] || { kill -- -"$php" 2>/dev/null; wait "$php" 2>/dev/null; }
  # The bus daemon forks into a group of its own, where Mozc's server joins it.
  [ ! -s "$work/home/bus.pid" ] || kill -- -"$(cat "$work/home/bus.pid")" 2>/dev/null
  [ -z "$xvfb" ] || { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; }
  rm -rf "$work"
}
trap stop EXIT

# A class server of its own, on a free port of loopback.
port=$(php -r '$s = stream_socket_server("tcp://127.0.0.1:0"); echo explode(":", stream_socket_get_name($s, false))[1];')
{ cat "$server/config/settings.ini"; printf '\ndsn = "sqlite:%s/kurivo.sqlite"\n' "$work"; } >"$work/settings.ini"
export KURIVO_SETTINGS=$work/settings.ini
set -m
php "$server/run" "$port" 127.0.0.1 >"$work/server.log" 2>&1 &
php=$!
set +m
for _ in $(seq 100); do
  timeout 2 bash -c "exec 3<>/dev/tcp/127.0.0.1/$port" 2>/dev/null && break
  sleep 0.1
done

Xvfb -displayfd 3 -screen 0 600x1100x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")

# The pupil's home with Mozc in the input method's profile.
home=$work/home
mkdir -p "$home/.config/fcitx5" "$work/phone"
printf '%s\n' '[Groups/0]' 'Name=Default' 'Default Layout=us' 'DefaultIM=mozc' \
  '[Groups/0/Items/0]' 'Name=keyboard-us' '[Groups/0/Items/1]' 'Name=mozc' \
  '[GroupOrder]' '0=Default' >"$home/.config/fcitx5/profile"
printf 'http://127.0.0.1:%s/index.php\r\n' "$port" >"$work/phone/url.txt"
chown -R "$uid:$gid" "$home" "$work/phone"
# The pupil may not enter the build folder (a checkout in a 0700 home): the
# program runs from a copy it can read, as an installed one would.
mkdir -m 755 "$work/bin"
cp "$program" "$work/bin/" && chmod 755 "$work/bin/$(basename "$program")"
program=$work/bin/$(basename "$program")
cat >"$work/session" <<'SESSION'
#!/bin/sh
# As a desktop log-in: the bus, the input method, then the phone.
export QT_IM_MODULE=fcitx XMODIFIERS=@im=fcitx GTK_IM_MODULE=fcitx
eval "$(dbus-launch --sh-syntax)"
echo "$DBUS_SESSION_BUS_ADDRESS" >"$HOME/bus"
echo "$DBUS_SESSION_BUS_PID" >"$HOME/bus.pid"
# In the session's process group, so that it ends with it.
fcitx5 --disable=wayland >"$HOME/fcitx.log" 2>&1 &
i=0; while ! fcitx5-remote >/dev/null 2>&1 && [ $i -lt 120 ]; do sleep 0.25; i=$((i + 1)); done
cd "$1" && exec "$2"
SESSION
chmod 755 "$work/session"
set -m
setpriv --reuid="$uid" --regid="$gid" --clear-groups --reset-env \
  env HOME="$home" DISPLAY="$DISPLAY" LANG=C.UTF-8 PATH=/usr/bin:/bin QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu \
  "$work/session" "$work/phone" "$program" >"$work/phone.log" 2>&1 &
session=$!
set +m
find_phone_window "$program" "$work/phone.log"
owner=$(ps -o user= -p "$(pgrep -u "$uid" -f "$program" | head -1)")
echo "phone window $id, running as $owner"
[ "$owner" = "$pupil" ] || { echo "FAIL: the phone does not run as $pupil"; exit 1; }
ime() { setpriv --reuid="$uid" --regid="$gid" --clear-groups env HOME="$home" DISPLAY="$DISPLAY" \
          DBUS_SESSION_BUS_ADDRESS="$(cat "$home/bus")" fcitx5-remote "$@"; }
click() { xdotool mousemove --window "$id" "${1%,*}" "${1#*,}" click 1; sleep 0.8; }
sleep 3
name=$(hostname | cut -d. -f1 | cut -c1-15)
# Mail key, the menu's new mail, the recipient (the phone itself), the body.
click 90,585
sleep 2
click 163,203
click 155,173; xdotool type --delay 30 "$name"
click 155,340
ime -o; sleep 0.5
[ "$(ime -n)" = mozc ] || { echo "FAIL: Mozc is not the active input method"; cat "$home/fcitx.log"; exit 1; }
xdotool type --delay 120 nihongo; sleep 1
xdotool key space; sleep 1.5
xdotool key Return; sleep 1
ime -c
[ -z "${KEEP_SHOTS:-}" ] || import -window root "$KEEP_SHOTS/ime-composer.png"
click 90,585   # the Mail key sends
got=
for _ in $(seq 40); do
  got=$(php "$server/tools/mails.php" 2>/dev/null)
  grep -q '日本語' <<<"$got" && break
  sleep 0.5
done
echo "$got" | head -20
grep -q '日本語' <<<"$got" || { echo "FAIL: no mail with 日本語 reached the server"; tail -5 "$work/phone.log"; exit 1; }
echo "the mail typed through Mozc by $pupil reached the server for $name"
