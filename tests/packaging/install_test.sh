#!/usr/bin/env bash
# Builds both Debian packages, checks them with lintian, installs them into a
# fresh Debian 12 root and runs a room there: the class server by its systemd
# unit's command, as the unit's user, and two phones from their menu entry,
# each with a computer name of its own, that mail each other.
#   install_test.sh <source-folder> <work-folder>
# Needs root (debootstrapping, chroot, namespaces) and Debian's mirror; it
# skips (exit 77) without them. Everything stays in <work-folder>.
set -euo pipefail
src=$1
work=$2
skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "needs root"
for t in mmdebstrap lintian dpkg-buildpackage unshare python3; do
  command -v "$t" >/dev/null || skip "$t is not installed"
done
mirror=${KURIVO_DEBIAN_MIRROR:-http://deb.debian.org/debian}
security=${KURIVO_DEBIAN_SECURITY:-http://deb.debian.org/debian-security}

started=$SECONDS
step() { echo "== $* ($((SECONDS - started)) s)"; }
rm -rf "$work"
mkdir -p "$work"

step "building the packages"
"$src/tools/package" --worktree "$work/packages"
step "lintian"
lintian --fail-on error "$work"/packages/*.deb
# Nothing of the server and no PHP in the phone package.
phone_deb=$(ls "$work"/packages/kurivo_*.deb)
server_deb=$(ls "$work"/packages/kurivo-server_*.deb)
if dpkg-deb -f "$phone_deb" Depends Recommends | grep -q php; then
  echo "FAIL: the phone package asks for PHP"; exit 1
fi
if dpkg-deb -c "$phone_deb" | grep -q 'kurivo-server\|\.php'; then
  echo "FAIL: the phone package carries server files"; exit 1
fi

step "a fresh Debian 12 root with both packages, installed without recommended packages"
root=$work/root
mmdebstrap --quiet --mode=root --variant=apt \
  --hook-dir=/usr/share/mmdebstrap/hooks/file-mirror-automount \
  --include="$phone_deb" --include="$server_deb" --include=xvfb,xauth,xdotool,x11-apps \
  bookworm "$root" \
  "deb $mirror bookworm main" "deb $mirror bookworm-updates main" "deb $security bookworm-security main"
du -sh "$root" | sed 's/^/root size: /'

# Where the controls of the tall phone are, from its form: window-relative
# centres of the mail key, the mail list's third entry and the composer fields.
read -r mail_key new_mail to_field subject_field body_field < <(python3 - "$src/skins/tall/tall.ui" <<'PY'
import sys, xml.etree.ElementTree as ET
form = ET.parse(sys.argv[1]).getroot().find('widget')
def rect(w):
    r = w.find("property[@name='geometry']/rect")
    return [int(r.find(k).text) for k in ('x', 'y', 'width', 'height')]
top = {w.get('name'): w for w in form.findall('widget')}
# The mail panel's controls, placed within it; it is shown where the URL panel sits.
mail = {w.get('name'): rect(w) for w in top['pnlMail'].findall('widget')}
px, py = rect(top['pnlURL'])[:2]
def centre(r, fy=0.5):
    return f"{r[0] + r[2] // 2},{r[1] + int(r[3] * fy)}"
def inpanel(name, fy=0.5):
    x, y, w, h = mail[name]
    return centre([x + px, y + py, w, h], fy)
print(centre(rect(top['btnMail'])), inpanel('ListBox1', 0.77), inpanel('ComboBoxMail'),
      inpanel('txtNewSubject'), inpanel('txtNewBody', 0.3))
PY
)

# The room: in namespaces of its own, so that the server's port, the mounts
# and the computer names stay inside the test.
cat >"$work/room.sh" <<'ROOM'
set -euo pipefail
root=$1 work=$2 mail_key=$3 new_mail=$4 to_field=$5 subject_field=$6 body_field=$7
pids=()
finish() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap finish EXIT
mount --make-rprivate /
mount -t proc proc "$root/proc"
mount -t sysfs sys "$root/sys"
mount --rbind /dev "$root/dev"
mount -t tmpfs -o size=512m tmpfs "$root/dev/shm"
mount -t tmpfs tmpfs "$root/tmp"
mount -t tmpfs tmpfs "$root/run"
ip link set lo up

unit=$root/lib/systemd/system/kurivo-server.service
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
user=$(sed -n 's/^User=//p' "$unit")
group=$(sed -n 's/^Group=//p' "$unit")
port=$(grep -o '[0-9]*$' <<<"$exec_start")
echo "server: $exec_start (as $user:$group)"
# shellcheck disable=SC2086 # the unit's command line is split as systemd splits it
chroot --userspec="$user:$group" "$root" env -i PATH=/usr/bin:/bin $exec_start >"$work/server.log" 2>&1 &
pids+=($!)
answer=
for _ in $(seq 100); do
  answer=$( (exec 3<>"/dev/tcp/127.0.0.1/$port" &&
             printf 'GET /webmail/webmail.php HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' >&3 && cat <&3) 2>/dev/null || true)
  [ -n "$answer" ] && break
  sleep 0.2
done
grep -q MailSend <<<"$answer" || { echo "FAIL: no webmail page on port $port"; cat "$work/server.log"; exit 1; }
echo "server answers on port $port"

echo "http://127.0.0.1:$port/index.php" >"$root/etc/kurivo/url.txt"
chroot "$root" id pupil >/dev/null 2>&1 || chroot "$root" useradd --create-home pupil
entry=$root/usr/share/applications/kurivo-tall.desktop
exec_line=$(sed -n 's/^Exec=//p' "$entry")
path=$(sed -n 's/^Path=//p' "$entry")
echo "menu entry: $exec_line in $path"

x() { local d=$1; shift; chroot "$root" env DISPLAY=":$d" "$@"; }
start_phone() { # display computer-name
  chroot "$root" Xvfb ":$1" -screen 0 600x1100x24 -nolisten tcp >"$work/xvfb-$1.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do [ -e "$root/tmp/.X11-unix/X$1" ] && break; sleep 0.1; done
  # A chroot may not make the user namespaces of the engine's sandbox; a
  # real PC does not need the next setting.
  unshare --uts sh -c "hostname $2 && exec chroot --userspec=pupil:pupil '$root' \
      env -i HOME=/home/pupil PATH=/usr/bin:/bin DISPLAY=:$1 LANG=C.UTF-8 \
      QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu \
      sh -c 'cd \"$path\" && exec $exec_line'" >"$work/phone-$2.log" 2>&1 &
  pids+=($!)
}
window() { timeout 60 chroot "$root" env DISPLAY=":$1" xdotool search --sync --onlyvisible --class kurivo-tall | head -1; }
click() { x "$1" xdotool mousemove --window "$2" "${3%,*}" "${3#*,}" click 1; sleep 0.6; }
send() { # display window recipient subject body
  click "$1" "$2" "$mail_key"
  click "$1" "$2" "$new_mail"
  click "$1" "$2" "$to_field"; x "$1" xdotool type --delay 20 "$3"
  click "$1" "$2" "$subject_field"; x "$1" xdotool type --delay 20 "$4"
  click "$1" "$2" "$body_field"; x "$1" xdotool type --delay 20 "$5"
  x "$1" xwd -root -silent >"$work/composer-$1.xwd"
  click "$1" "$2" "$mail_key"
}

start_phone 11 ROOM-PC01
start_phone 12 ROOM-PC02
w1=$(window 11); w2=$(window 12)
[ -n "$w1" ] && [ -n "$w2" ] || { echo "FAIL: a phone window did not appear"; tail -n 20 "$work"/phone-*.log; exit 1; }
echo "phones started: windows $w1 and $w2"
sleep 3 # the first exchange with the webmail page
send 11 "$w1" ROOM-PC02 "hello from 01" "first mail"
send 12 "$w2" ROOM-PC01 "reply from 02" "second mail"

# Each phone acknowledges what it received in its next poll (every 20 s).
mails() { chroot --userspec="$user:$group" "$root" env -i PATH=/usr/bin:/bin php /usr/share/kurivo-server/tools/mails.php; }
for _ in $(seq 60); do
  listing=$(mails)
  if grep -q 'ROOM-PC01 → ROOM-PC02  (届いた)' <<<"$listing" && grep -q 'ROOM-PC02 → ROOM-PC01  (届いた)' <<<"$listing"; then
    break
  fi
  sleep 2
done
echo "$listing"
x 12 xwd -root -silent >"$work/received-12.xwd"
grep -q 'ROOM-PC01 → ROOM-PC02  (届いた)' <<<"$listing" || { echo "FAIL: the mail of PC01 did not reach PC02"; exit 1; }
grep -q 'ROOM-PC02 → ROOM-PC01  (届いた)' <<<"$listing" || { echo "FAIL: the mail of PC02 did not reach PC01"; exit 1; }
grep -q '件名: hello from 01' <<<"$listing" && grep -q 'second mail' <<<"$listing" ||
  { echo "FAIL: the mails' texts did not arrive as typed"; exit 1; }
# The data is the web server user's, in /var/lib, not in /usr.
stat -c '%U %n' "$root"/var/lib/kurivo-server/*.sqlite | grep -q "^$user " ||
  { echo "FAIL: the mail database is not in /var/lib/kurivo-server, owned by $user"; exit 1; }
echo "mail passed both ways"
ROOM

step "the room: class server and two phones"
unshare --mount --net --uts --fork bash "$work/room.sh" "$root" "$work" \
  "$mail_key" "$new_mail" "$to_field" "$subject_field" "$body_field"
step "done"
rm -rf "$root"
