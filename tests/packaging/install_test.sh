#!/usr/bin/env bash
# Builds both Debian packages, checks them with lintian and their metadata
# (AppStream, manual pages, the unit's sandbox), installs them into a fresh
# Debian 12 root and runs a room there: the class server by its systemd
# unit's command, as the unit's user, and two phones from their menu entries
# (one of each skin), each a PC with a computer name and address of its own,
# that mail each other. The first phone types its mail's body in Japanese
# through the input method that the phone package recommends (fcitx5, Mozc).
# The server is first an older build that kept its settings in a conffile,
# with a password and a changed setting, and is upgraded without a terminal
# to this build and then to a newer one with other defaults. The phones'
# url.txt comes from the package's debconf answers (preseeded).
#   install_test.sh <source-folder> <work-folder>
# Needs root (debootstrapping, chroot, namespaces) and Debian's mirror; it
# skips (exit 77) without them. Everything stays in <work-folder>.
set -euo pipefail
src=$1
work=$2
skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "needs root"
for t in mmdebstrap lintian dpkg-buildpackage unshare python3 git appstreamcli mandoc systemd-analyze; do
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

step "metadata: AppStream, manual pages, the unit's sandbox"
meta=$work/meta
mkdir -p "$meta"
dpkg-deb -x "$phone_deb" "$meta"
dpkg-deb -x "$server_deb" "$meta"
metainfo=$(ls "$meta"/usr/share/metainfo/*.metainfo.xml)
appstreamcli validate --pedantic --no-net "$metainfo" || { echo "FAIL: appstreamcli validate --pedantic"; exit 1; }
# The id written in, the file named after it, and each launchable a menu entry of the package.
cid=$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$metainfo")
[ "$(basename "$metainfo")" = "$cid.metainfo.xml" ] && [[ $cid =~ ^[a-z][a-z0-9_]*(\.[a-z0-9_]+){2,}$ ]] ||
  { echo "FAIL: AppStream id '$cid' in $(basename "$metainfo")"; exit 1; }
for d in $(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo"); do
  [ -f "$meta/usr/share/applications/$d" ] || { echo "FAIL: the launchable $d is not in the package"; exit 1; }
done
mapfile -t pages < <(find "$meta/usr/share/man" -name '*.gz' -type f)
[ ${#pages[@]} -ge 6 ] || { echo "FAIL: manual pages missing: ${pages[*]}"; exit 1; }
for page in "${pages[@]}"; do
  lint=$(zcat "$page" | mandoc -T lint 2>&1) || { echo "$lint"; echo "FAIL: mandoc -T lint ${page#$meta}"; exit 1; }
done
for lang in "" ja/; do
  titles=$(for p in tall compact; do zcat "$meta/usr/share/man/${lang}man1/kurivo-$p.1.gz" | sed -n 's/^\.TH \([^ ]*\) .*/\1/p'; done)
  [ "$titles" = $'KURIVO-TALL\nKURIVO-COMPACT' ] || { echo "FAIL: manual page titles ($lang): $titles"; exit 1; }
done
unit=$meta/lib/systemd/system/kurivo-server.service
systemd-analyze security --offline=yes --threshold=30 "$unit" | tail -n 1
systemd-analyze security --offline=yes --threshold=30 "$unit" >/dev/null ||
  { echo "FAIL: the unit's exposure is above 3.0"; exit 1; }

step "the source package: dpkg-source -b and lintian"
srcpkg=$work/source
version=$(dpkg-deb -f "$server_deb" Version)
mkdir -p "$srcpkg/kurivo-$version"
(cd "$src" && git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' f; do
   [ -e "$f" ] && printf '%s\0' "$f"; done | tar -c --null -T - | tar -x -C "$srcpkg/kurivo-$version")
cp "$work"/packages/src/kurivo-*/debian/changelog "$srcpkg/kurivo-$version/debian/changelog"
(cd "$srcpkg" && dpkg-source -b "kurivo-$version" >"$srcpkg/dpkg-source.log" 2>&1) ||
  { cat "$srcpkg/dpkg-source.log"; echo "FAIL: dpkg-source -b"; exit 1; }
if tar -tf "$srcpkg"/kurivo_*.tar.* | grep -q '\.min\.js$'; then
  echo "FAIL: the source package carries minified JavaScript"; exit 1
fi
lint=$(lintian "$srcpkg"/kurivo_*.dsc 2>&1) || true
echo "$lint" | sed 's/^/  lintian: /'
if grep -q '^[EW]:' <<<"$lint"; then echo "FAIL: lintian finds errors or warnings in the source package"; exit 1; fi

# The server as a school may have it: an older build, the one that shipped
# its settings as a conffile (the commit before they moved), and a newer one
# with other defaults. Only the server package (arch all) is built: -A.
version=$(dpkg-deb -f "$server_deb" Version)
older_commit=1ba0e6592b4371701da66bdcedc283ac6f11f53b
build_server() { # folder version
  local dir=$1 v=$2 maintainer
  maintainer=$(sed -n 's/^Maintainer: //p' "$dir/debian/control")
  { printf 'kurivo (%s) unstable; urgency=medium\n\n  * A build for the upgrade test.\n\n -- %s  %s\n\n' \
      "$v" "$maintainer" "$(date -R)"; cat "$dir/debian/changelog"; } >"$dir/debian/changelog.new"
  mv "$dir/debian/changelog.new" "$dir/debian/changelog"
  (cd "$dir" && dpkg-buildpackage -A -d -us -uc --no-sign >"$dir.log" 2>&1) || { tail -n 30 "$dir.log"; return 1; }
}
step "an older server build (commit ${older_commit:0:7}) and a newer one with other defaults"
older=$work/older/kurivo-0.1.0
mkdir -p "$older"
git -C "$src" archive "$older_commit" | tar -x -C "$older"
# That commit's rules compile the phones even for -A: not needed for the server.
printf '\noverride_dh_auto_configure-indep override_dh_auto_build-indep override_dh_auto_install-indep:\n' \
  >>"$older/debian/rules"
build_server "$older" "0.1.0+1.older"
older_deb=$(ls "$work"/older/kurivo-server_*_all.deb)
newer=$work/newer/kurivo-0.1.0
mkdir -p "$newer"
(cd "$src" && git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' f; do
   [ -e "$f" ] && printf '%s\0' "$f"; done | tar -c --null -T - | tar -x -C "$newer")
sed -i -e 's/^mails_per_answer = .*/mails_per_answer = 25/' -e 's/^max_body_length = .*/max_body_length = 2500/' \
  "$newer/server/config/settings.ini"
grep -q '^mails_per_answer = 25$' "$newer/server/config/settings.ini" || { echo "FAIL: the newer defaults"; exit 1; }
build_server "$newer" "$version.1"
newer_deb=$(ls "$work"/newer/kurivo-server_*_all.deb)

step "a fresh Debian 12 root with the phone package and the older server, installed without recommended packages but the input method"
root=$(realpath -m "$work/root")
mmdebstrap --quiet --mode=root --variant=apt \
  --hook-dir=/usr/share/mmdebstrap/hooks/file-mirror-automount \
  --include="$phone_deb" --include="$older_deb" --include=xvfb,xauth,xdotool,x11-apps,systemd,systemd-sysv,im-config,fcitx5-config-qt,libjs-chart.js,node-qrcode-generator \
  --include="$(dpkg-deb -f "$phone_deb" Recommends | tr -d ' '),dbus-x11" \
  bookworm "$root" \
  "deb $mirror bookworm main" "deb $mirror bookworm-updates main" "deb $security bookworm-security main"
du -sh "$root" | sed 's/^/root size: /'

# Where each phone's controls are, from its form: window-relative centres of
# the mail key, the mail list's third entry and the composer fields.
controls() {
  python3 - "$1" <<'PY'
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
}
tall=$(controls "$src/skins/tall/tall.ui")
compact=$(controls "$src/skins/compact/compact.ui")

# The room: in namespaces of its own, so that the server's port, the mounts,
# the class network and the computer names stay inside the test.
cat >"$work/room.sh" <<'ROOM'
set -euo pipefail
root=$1 work=$2
declare -A controls=([tall]=$3 [compact]=$4)
pids=()
# Every process whose root is the test's root: the started ones, and what
# they left running on their own (D-Bus, fcitx5 and Mozc daemons, the PHP
# server's workers).
in_root() {
  local r
  for r in /proc/[0-9]*/root; do
    [ "$(readlink "$r" 2>/dev/null)" = "$root" ] && { r=${r#/proc/}; echo "${r%/root}"; }
  done
  return 0
}
finish() {
  local p left
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    left=$(in_root)
    [ -z "$left" ] && break
    # shellcheck disable=SC2086
    kill $left 2>/dev/null || true
    sleep 0.3
  done
  left=$(in_root)
  # shellcheck disable=SC2086
  [ -z "$left" ] || kill -9 $left 2>/dev/null || true
  wait 2>/dev/null || true
}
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
# The port is a setting (the unit names none).
port=$(chroot --userspec="$user:$group" "$root" php -r \
  'require "/usr/share/kurivo-server/lib/bootstrap.php"; echo Kurivo\Settings::load()->int("port");')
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
# The teacher's chart library is Debian's, served through the package's link.
chart=$( (exec 3<>"/dev/tcp/127.0.0.1/$port" &&
          printf 'GET /assets/vendor/chart.umd.min.js HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' >&3 && head -c 400 <&3) 2>/dev/null || true)
grep -q '200 OK' <<<"$chart" && grep -q 'Chart.js v3' <<<"$chart" ||
  { echo "FAIL: the chart library is not served: $chart"; exit 1; }
# The seat sheet's QR code library is Debian's too, through the package's link
# (this build's server: the room runs after the upgrade to it).
qr=$( (exec 3<>"/dev/tcp/127.0.0.1/$port" &&
       printf 'GET /assets/vendor/qrcode.js HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' >&3 && head -c 600 <&3) 2>/dev/null || true)
grep -q '200 OK' <<<"$qr" && grep -q 'QR Code Generator for JavaScript' <<<"$qr" ||
  { echo "FAIL: the QR code library is not served: $qr"; exit 1; }

# Each phone is a PC of its own on the class network: a network namespace
# with a link to the server's, so that the server tells the PCs apart by
# their addresses as in a real room (one name per PC).
ip addr add 10.13.0.1/32 dev lo
# url.txt as the phone package wrote it from its preseeded answer.
grep -qx "http://10.13.0.1:$port/index.php" "$root/etc/kurivo/url.txt" ||
  { echo "FAIL: url.txt is not the preseeded server's: $(cat "$root/etc/kurivo/url.txt")"; exit 1; }
x() { local d=$1; shift; chroot "$root" env DISPLAY=":$d" "$@"; }
# The input method as a desktop session starts it (im-config): on the
# session's bus, with Mozc in the user's profile.
# One pupil account for each PC (the two PCs share no home folder).
for d in 11 12; do
  chroot "$root" id "pupil$d" >/dev/null 2>&1 || chroot "$root" useradd --create-home "pupil$d"
  mkdir -p "$root/home/pupil$d/.config/fcitx5"
  printf '%s\n' '[Groups/0]' 'Name=Default' 'Default Layout=us' 'DefaultIM=mozc' \
    '[Groups/0/Items/0]' 'Name=keyboard-us' '[Groups/0/Items/1]' 'Name=mozc' \
    '[GroupOrder]' '0=Default' >"$root/home/pupil$d/.config/fcitx5/profile"
  chroot "$root" chown -R "pupil$d:pupil$d" "/home/pupil$d/.config"
done
cat >"$root/usr/local/bin/session" <<'SESSION'
#!/bin/sh
# session <name>: the input method on a session bus, then the menu entry's command.
export QT_IM_MODULE=fcitx XMODIFIERS=@im=fcitx GTK_IM_MODULE=fcitx
eval "$(dbus-launch --sh-syntax)"
echo "$DBUS_SESSION_BUS_ADDRESS" >"/tmp/bus-$1"
fcitx5 -d --disable=wayland >"/tmp/fcitx-$1.log" 2>&1
# as at a log-in, the input method is there before the programs start
i=0; while ! fcitx5-remote >/dev/null 2>&1 && [ $i -lt 120 ]; do sleep 0.25; i=$((i + 1)); done
cd "$2" && exec $3
SESSION
chmod +x "$root/usr/local/bin/session"

declare -A netpid skin
start_phone() { # display computer-name skin: the skin's menu entry, as the menu runs it
  local d=$1 ready=$work/ready-$1 entry exec_line path
  skin[$d]=$3
  entry=$root/usr/share/applications/kurivo-$3.desktop
  exec_line=$(sed -n 's/^Exec=//p' "$entry")
  path=$(sed -n 's/^Path=//p' "$entry")
  echo "PC $2: menu entry kurivo-$3.desktop: $exec_line in $path"
  chroot "$root" Xvfb ":$d" -screen 0 600x1100x24 -nolisten tcp >"$work/xvfb-$d.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do [ -e "$root/tmp/.X11-unix/X$d" ] && break; sleep 0.1; done
  # A chroot may not make the user namespaces of the engine's sandbox; a
  # real PC does not need QTWEBENGINE_DISABLE_SANDBOX.
  unshare --net --uts sh -c "while [ ! -e '$ready' ]; do sleep 0.1; done; hostname $2 && \
      exec chroot --userspec=pupil$d:pupil$d '$root' \
      env -i HOME=/home/pupil$d PATH=/usr/bin:/bin DISPLAY=:$d LANG=C.UTF-8 \
      QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu \
      /usr/local/bin/session $d '$path' '$exec_line'" >"$work/phone-$2.log" 2>&1 &
  netpid[$d]=$!
  pids+=($!)
  while [ "$(readlink "/proc/${netpid[$d]}/ns/net")" = "$(readlink /proc/self/ns/net)" ]; do sleep 0.05; done
  ip link add "pc$d" type veth peer name eth0 netns "${netpid[$d]}"
  ip addr add "10.13.$d.1/24" dev "pc$d"
  ip link set "pc$d" up
  nsenter --net="/proc/${netpid[$d]}/ns/net" sh -c "ip link set lo up && ip addr add 10.13.$d.2/24 dev eth0 &&
      ip link set eth0 up && ip route add default via 10.13.$d.1"
  touch "$ready"
}
# Input method control in the session of display $1 (its bus is in the PC's namespace).
ime() { nsenter --net="/proc/${netpid[$1]}/ns/net" chroot --userspec="pupil$1:pupil$1" "$root" env DISPLAY=":$1" \
          DBUS_SESSION_BUS_ADDRESS="$(cat "$root/tmp/bus-$1")" fcitx5-remote "${@:2}"; }
window() { timeout 60 chroot "$root" env DISPLAY=":$1" xdotool search --sync --onlyvisible --class "kurivo-${skin[$1]}" | head -1; }
click() { x "$1" xdotool mousemove --window "$2" "${3%,*}" "${3#*,}" click 1; sleep 0.6; }
send() { # display window recipient subject body [japanese]
  local mail_key new_mail to_field subject_field body_field
  read -r mail_key new_mail to_field subject_field body_field <<<"${controls[${skin[$1]}]}"
  click "$1" "$2" "$mail_key"
  click "$1" "$2" "$new_mail"
  click "$1" "$2" "$to_field"; x "$1" xdotool type --delay 20 "$3"
  click "$1" "$2" "$subject_field"; x "$1" xdotool type --delay 20 "$4"
  click "$1" "$2" "$body_field"
  if [ "${6:-}" = japanese ]; then
    # Romaji into Mozc, converted (space) and committed (Return).
    ime "$1" -o; sleep 0.5
    [ "$(ime "$1" -n)" = mozc ] || { echo "FAIL: Mozc is not the active input method"; exit 1; }
    x "$1" xdotool type --delay 120 "$5"; sleep 1
    x "$1" xdotool key space; sleep 1.5
    x "$1" xdotool key Return; sleep 1
    ime "$1" -c
  else
    x "$1" xdotool type --delay 20 "$5"
  fi
  x "$1" xwd -root -silent >"$work/composer-$1.xwd"
  click "$1" "$2" "$mail_key"
}

start_phone 11 ROOM-PC01 tall
start_phone 12 ROOM-PC02 compact
w1=$(window 11); w2=$(window 12)
[ -n "$w1" ] && [ -n "$w2" ] || { echo "FAIL: a phone window did not appear"; tail -n 20 "$work"/phone-*.log; exit 1; }
echo "phones started: windows $w1 and $w2"
# The mail key makes each phone ask for mail at once, which puts it into
# the lesson's address list; a mail to a phone not yet in it comes back.
sleep 2
click 11 "$w1" "${controls[tall]%% *}"
click 12 "$w2" "${controls[compact]%% *}"
sleep 4
send 11 "$w1" ROOM-PC02 "hello from 01" nihongo japanese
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
grep -q 'hello from 01' <<<"$listing" && grep -q '日本語' <<<"$listing" && grep -q 'second mail' <<<"$listing" ||
  { echo "FAIL: the mails' texts did not arrive as typed"; exit 1; }
# The data is the web server user's, in /var/lib, not in /usr.
stat -c '%U %n' "$root"/var/lib/kurivo-server/*.sqlite | grep -q "^$user " ||
  { echo "FAIL: the mail database is not in /var/lib/kurivo-server, owned by $user"; exit 1; }
echo "mail passed both ways"
ROOM

# Settings as the web server's user reads them, and other checks in the root.
setting() {
  chroot --userspec=www-data:www-data "$root" php -r \
    'require "/usr/share/kurivo-server/lib/bootstrap.php"; echo Kurivo\Settings::load()->string($argv[1]);' -- "$1"
}
password_kept() {
  chroot --userspec=www-data:www-data "$root" php -r \
    'require "/usr/share/kurivo-server/lib/bootstrap.php";
     exit(password_verify("teacher-pass-1", Kurivo\Settings::load()->string("teacher_password_hash")) ? 0 : 1);' ||
    { echo "FAIL: the teacher's password was lost"; exit 1; }
}
mails() { chroot --userspec=www-data:www-data "$root" env -i PATH=/usr/bin:/bin php /usr/share/kurivo-server/tools/mails.php; }
upgrade() { # deb: installed as ssh or unattended-upgrades would, with no terminal to ask on
  local out
  cp "$1" "$root/root/"
  if ! out=$(setsid chroot "$root" dpkg -i "/root/$(basename "$1")" </dev/null 2>&1); then
    echo "$out"; echo "FAIL: the upgrade to $(basename "$1") failed without a terminal"; exit 1
  fi
  if grep -qi 'conffile\|configuration file' <<<"$out"; then
    echo "$out"; echo "FAIL: the upgrade asked about a configuration file"; exit 1
  fi
  [ "$(stat -c '%U:%G %a' "$root/etc/kurivo-server/settings.ini")" = "root:www-data 640" ] ||
    { echo "FAIL: settings.ini is $(stat -c '%U:%G %a' "$root/etc/kurivo-server/settings.ini")"; exit 1; }
}

step "the older server: the teacher's password and a changed setting, in its conffile"
echo "teacher-pass-1" | chroot "$root" kurivo-teacher-password --stdin
sed -i 's/^lesson_idle_minutes = .*/lesson_idle_minutes = 45/' "$root/etc/kurivo-server/settings.ini"
# The spam lesson's texts changed too; the chain mail's left as shipped.
sed -i 's/29,800/19,800/g' "$root/etc/kurivo-server/spam_replies.json"
grep -q '^teacher_password_hash = "\$' "$root/etc/kurivo-server/settings.ini" || { echo "FAIL: no hash in the old conffile"; exit 1; }

step "upgrade to this build, without a terminal: settings kept, new settings there"
upgrade "$server_deb"
[ "$(setting lesson_idle_minutes)" = 45 ] || { echo "FAIL: the changed setting was lost: $(setting lesson_idle_minutes)"; exit 1; }
password_kept
[ "$(setting teacher_senders)" = 先生 ] || { echo "FAIL: a setting the old file lacked has no default"; exit 1; }
[ "$(setting mails_per_answer)" = 20 ] || { echo "FAIL: an unchanged setting was not left to the defaults"; exit 1; }
if chroot "$root" dpkg-query -W -f='${Conffiles}\n' kurivo-server | grep -v obsolete | grep -q settings.ini; then
  echo "FAIL: settings.ini is still a conffile"; exit 1
fi
[ -f "$root/etc/kurivo-server/settings.ini.dpkg-old" ] || { echo "FAIL: the old settings were not kept beside"; exit 1; }
[ -d "$root/usr/share/kurivo-server/config" ] && [ ! -L "$root/usr/share/kurivo-server/config" ] ||
  { echo "FAIL: the defaults' folder is still the link to /etc"; exit 1; }
[ "$(setting spam_replies)" = /etc/kurivo-server/spam_replies.json ] &&
  grep -q 19,800 "$root/etc/kurivo-server/spam_replies.json" && [ ! -e "$root/etc/kurivo-server/scenarios.json" ] ||
  { echo "FAIL: the changed spam texts are not in use, or the unchanged scenarios stayed: $(setting spam_replies)"; exit 1; }

step "the phone package: url.txt from a preseeded answer, changed with dpkg-reconfigure"
[ ! -e "$root/etc/kurivo/url.txt" ] || { echo "FAIL: url.txt written with no answer"; exit 1; }
answer() { printf 'kurivo kurivo/%s string %s\n' "$1" "$2" | chroot "$root" debconf-set-selections; }
answer server 10.13.0.1
cp "$phone_deb" "$root/root/"
setsid chroot "$root" env DEBIAN_FRONTEND=noninteractive dpkg -i "/root/$(basename "$phone_deb")" </dev/null >/dev/null
grep -qx 'http://10.13.0.1:8080/index.php' "$root/etc/kurivo/url.txt" ||
  { echo "FAIL: url.txt from the preseeded answer: $(cat "$root/etc/kurivo/url.txt")"; exit 1; }
answer room 2-1
chroot "$root" dpkg-reconfigure -f noninteractive kurivo </dev/null
grep -qx 'http://10.13.0.1:8080/index.php?room=2-1' "$root/etc/kurivo/url.txt" ||
  { echo "FAIL: the room did not reach url.txt: $(cat "$root/etc/kurivo/url.txt")"; exit 1; }
# An edit by hand is kept, and becomes the answer.
echo 'http://10.13.0.1:8080/index.php?room=3-2' >"$root/etc/kurivo/url.txt"
chroot "$root" dpkg-reconfigure -f noninteractive kurivo </dev/null
grep -qx 'http://10.13.0.1:8080/index.php?room=3-2' "$root/etc/kurivo/url.txt" &&
  chroot "$root" debconf-show kurivo | grep -q 'kurivo/room: 3-2' ||
  { echo "FAIL: the edit by hand was not kept: $(cat "$root/etc/kurivo/url.txt")"; exit 1; }
answer room ''
chroot "$root" dpkg-reconfigure -f noninteractive kurivo </dev/null
grep -qx 'http://10.13.0.1:8080/index.php' "$root/etc/kurivo/url.txt" || { echo "FAIL: the room was not taken out"; exit 1; }

step "the room: class server and two phones"
unshare --mount --net --uts --fork bash "$work/room.sh" "$root" "$work" "$tall" "$compact"
mails_before=$(mails)

step "upgrade to a newer build with other defaults, without a terminal: new defaults, kept settings and mail"
upgrade "$newer_deb"
[ "$(setting mails_per_answer)" = 25 ] && [ "$(setting max_body_length)" = 2500 ] ||
  { echo "FAIL: the newer defaults did not arrive: $(setting mails_per_answer) $(setting max_body_length)"; exit 1; }
[ "$(setting lesson_idle_minutes)" = 45 ] || { echo "FAIL: the changed setting was lost"; exit 1; }
password_kept
[ "$(mails)" = "$mails_before" ] || { echo "FAIL: the mail changed in the upgrade"; mails; exit 1; }
echo "$mails_before" | grep -q '届いた' || { echo "FAIL: no mail to keep"; exit 1; }

step "the service under a booted systemd (systemd-nspawn), where the host allows it"
booted() { # the container's systemd, once it runs
  local p
  for p in $(pgrep -P "$nspawn" 2>/dev/null) $(pgrep -P "$(pgrep -P "$nspawn" 2>/dev/null | head -1)" 2>/dev/null); do
    [ "$(cat "/proc/$p/comm" 2>/dev/null)" = systemd ] && { echo "$p"; return 0; }
  done
  return 1
}
in_box() { nsenter -t "$leader" -a "$@"; }
nspawn=
stop_box() {
  [ -n "$nspawn" ] || return 0
  [ -n "${leader:-}" ] && in_box systemctl poweroff >/dev/null 2>&1 || true
  for _ in $(seq 100); do kill -0 "$nspawn" 2>/dev/null || break; sleep 0.2; done
  kill -9 "$nspawn" 2>/dev/null || true
  wait "$nspawn" 2>/dev/null || true
  nspawn=
}
trap stop_box EXIT
leader=
if command -v systemd-nspawn >/dev/null; then
  # A host with cgroup v1 only (many CI machines) needs the legacy hierarchy.
  # A network card of its own (host0, with an address below and no gateway, as a
  # computer room's network may be), its other end left unconfigured.
  SYSTEMD_NSPAWN_UNIFIED_HIERARCHY=${SYSTEMD_NSPAWN_UNIFIED_HIERARCHY:-0} systemd-nspawn -q -D "$root" -b \
    --network-veth --machine=kurivo-pkgtest --register=no --keep-unit >"$work/nspawn.log" 2>&1 </dev/null &
  nspawn=$!
  for _ in $(seq 150); do
    if leader=$(booted); then
      state=$(in_box systemctl is-system-running 2>/dev/null || true)
      [ "$state" = running ] || [ "$state" = degraded ] && break
    fi
    kill -0 "$nspawn" 2>/dev/null || break
    leader=
    sleep 0.2
  done
fi
if [ -z "$leader" ]; then
  echo "not checked: systemd did not boot in a container here (see $work/nspawn.log)"
  tail -n 5 "$work/nspawn.log" 2>/dev/null || true
  stop_box
else
  nsenter -t "$leader" -n ip addr add 10.13.9.2/24 dev host0
  nsenter -t "$leader" -n ip link set host0 up
  # Started at boot already (the package enables it), before host0 had its address.
  in_box systemctl restart kurivo-server
  up=
  for _ in $(seq 50); do
    in_box php -r 'exit(@file_get_contents("http://127.0.0.1:8080/webmail/webmail.php") === false ? 1 : 0);' && { up=1; break; }
    sleep 0.2
  done
  journal=$(in_box journalctl -q -u kurivo-server --no-pager -o cat)
  [ -n "$up" ] || { echo "$journal"; in_box systemctl status kurivo-server --no-pager || true; echo "FAIL: the service does not answer"; exit 1; }
  for _ in 1 2 3; do in_box php -r 'file_get_contents("http://127.0.0.1:8080/index.php");'; done
  in_box systemctl stop kurivo-server
  journal=$(in_box journalctl -q -u kurivo-server --no-pager -o cat)
  echo "$journal" | sed 's/^/  journal: /'
  result=$(in_box systemctl show -p Result --value kurivo-server)
  [ "$result" = success ] && ! in_box systemctl is-failed --quiet kurivo-server ||
    { echo "FAIL: the stopped service is $result"; exit 1; }
  grep -q '教室サーバーを起動しました.*systemctl stop kurivo-server' <<<"$journal" ||
    { echo "FAIL: no Japanese start line naming systemctl in the journal"; exit 1; }
  # Found inside the unit's sandbox without a route: the PC's one address.
  grep -q 'url.txt の1行目: http://10.13.9.2:8080/index.php' <<<"$journal" ||
    { echo "FAIL: the start line does not name the container's address 10.13.9.2"; exit 1; }
  if grep -q 'Accepted\|GET /\|Ctrl+C\|Development Server\|PHP Warning' <<<"$journal"; then
    echo "FAIL: request lines, warnings or Ctrl+C in the journal"; exit 1
  fi

  # The guide's roll-out script on a PC without the phone package, its ssh
  # and scp reaching into the container (its packages are all there already:
  # the container has no network).
  in_box apt-get purge -y -q kurivo >/dev/null
  fake=$work/fake-ssh
  mkdir -p "$fake"
  # (into the container's own /tmp, a tmpfs of its own)
  # (the file and the target, or the command, are the last arguments, after the options)
  printf '#!/bin/sh\n# scp [options] FILE root@PC:PATH\nfor a; do file=$to; to=$a; done\nexec nsenter -t %s -a sh -c '"'"'cat >"$1"'"'"' sh "${to#*:}" <"$file"\n' "$leader" >"$fake/scp"
  printf '#!/bin/sh\n# ssh [options] root@PC COMMAND\nfor a; do command=$a; done\nexec nsenter -t %s -a sh -c "$command"\n' "$leader" >"$fake/ssh"
  chmod +x "$fake/scp" "$fake/ssh"
  printf '# address name\n10.13.5.5 ROOM-PC07\n' >"$work/pcs.txt"
  PATH=$fake:$PATH sh "$src/docs/roll-out.sh" "$phone_deb" 10.13.0.1:8080 "$work/pcs.txt" 2-1 ||
    { echo "FAIL: the roll-out script"; exit 1; }
  grep -qx 'http://10.13.0.1:8080/index.php?room=2-1' "$root/etc/kurivo/url.txt" &&
    [ "$(in_box hostname)" = ROOM-PC07 ] && grep -q "^127.0.1.1[[:space:]]ROOM-PC07$" "$root/etc/hosts" ||
    { echo "FAIL: after the roll-out: $(cat "$root/etc/kurivo/url.txt"), $(in_box hostname), $(grep 127.0.1.1 "$root/etc/hosts")"; exit 1; }
  stop_box
fi
trap - EXIT

step "purge removes settings and mails; the phone package's url.txt goes with it"
removal=$(chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get purge -y kurivo-server kurivo 2>&1)
if grep -qi 'not empty\|warning' <<<"$removal"; then echo "$removal"; echo "FAIL: the purge left something behind"; exit 1; fi
for d in /etc/kurivo-server /var/lib/kurivo-server /usr/share/kurivo-server /etc/kurivo/url.txt /var/lib/kurivo; do
  [ ! -e "$root$d" ] || { echo "FAIL: $d is still there after the purge"; exit 1; }
done
step "done"
rm -rf "$root"
