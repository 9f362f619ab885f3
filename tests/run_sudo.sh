#!/usr/bin/env bash
# tools/run started through sudo by a pupil's account runs the phone as that
# account, with the locale and the input method's variables of the shell that
# called sudo (which sudo itself drops), and stops the phone when it is stopped.
#   run_sudo.sh <checkout> <build folder>
# The account is nobody, allowed tools/run through sudo by a sudoers file of
# this run's own, removed at the end. Needs root; skips (77) without it, or
# without sudo, Xvfb, setpriv or PHP, or when nobody cannot reach the build.
set -u
here=$1 build=$2
[ "$(id -u)" -eq 0 ] || { echo "not root"; exit 77; }
for tool in sudo visudo Xvfb setpriv php; do command -v "$tool" >/dev/null || { echo "no $tool"; exit 77; }; done
pupil=nobody
uid=$(id -u "$pupil") gid=$(id -g "$pupil")
setpriv --reuid="$uid" --regid="$gid" --clear-groups test -x "$build/app/kurivo-tall" ||
  { echo "$pupil cannot reach $build/app/kurivo-tall"; exit 77; }
work=$(mktemp -d)
chmod 755 "$work"
rule=/etc/sudoers.d/kurivo-test-$$
xvfb= php= run=
stop() {
  [ -z "$run" ] || { kill "$run" 2>/dev/null; wait "$run" 2>/dev/null; }
  [ -z "$php" ] || { kill -- -"$php" 2>/dev/null; wait "$php" 2>/dev/null; }
  [ -z "$xvfb" ] || { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; }
  rm -f "$rule"
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 1' INT TERM HUP
# A rule left by a run that was killed outright goes first: it would let the account run tools/run as root.
for old in /etc/sudoers.d/kurivo-test-*; do
  [ -e "$old" ] && ! kill -0 "${old##*-}" 2>/dev/null && rm -f "$old"
done

# The pupil may start tools/run, naming the build folder, and nothing else.
printf '%s ALL=(root) NOPASSWD:SETENV: %s\n' "$pupil" "$here/tools/run" >"$work/rule"
visudo -cqf "$work/rule" || { echo "FAIL: the sudoers rule is not valid"; exit 1; }
install -m 0440 "$work/rule" "$rule"

# A class server of its own on a free port of loopback, which the phone is pointed at.
port=$(php -r '$s = stream_socket_server("tcp://127.0.0.1:0"); echo explode(":", stream_socket_get_name($s, false))[1];')
{ cat "$here/server/config/settings.ini"; printf '\ndsn = "sqlite:%s/kurivo.sqlite"\n' "$work"; } >"$work/settings.ini"
set -m
KURIVO_SETTINGS=$work/settings.ini php "$here/server/run" "$port" 127.0.0.1 >"$work/server.log" 2>&1 &
php=$!
set +m
for _ in $(seq 100); do timeout 2 bash -c "exec 3<>/dev/tcp/127.0.0.1/$port" 2>/dev/null && break; sleep 0.1; done
Xvfb -displayfd 3 -screen 0 600x1100x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; exit 1; }

# The pupil's shell, with a Japanese locale and the input method set as a desktop log-in sets them,
# calls sudo (the shell stays, as a terminal's does, so the phone's caller can be found).
setpriv --reuid="$uid" --regid="$gid" --clear-groups --reset-env \
  env PATH=/usr/bin:/bin DISPLAY=":$(cat "$work/display")" LANG=ja_JP.UTF-8 LC_MESSAGES=ja_JP.UTF-8 \
      QT_IM_MODULE=fcitx XMODIFIERS=@im=fcitx GTK_IM_MODULE=fcitx \
  bash -c 'sudo -n KURIVO_BUILD_DIR="$1" "$2" tall "$3"; echo "tools/run ended: $?"' run \
  "$build" "$here/tools/run" "http://127.0.0.1:$port/index.php" >"$work/run.log" 2>&1 &
run=$!

phone=
for _ in $(seq 600); do
  # This run's phone, not another of the account's: the one in the build's phone folder.
  for p in $(pgrep -u "$uid" -x kurivo-tall); do
    [ "$(readlink "/proc/$p/cwd")" = "$build/phone-tall" ] && phone=$p
  done
  [ -n "$phone" ] && break
  grep -q 'tools/run ended' "$work/run.log" && break
  sleep 0.2
done
cat "$work/run.log"
[ -n "$phone" ] || { echo "FAIL: no phone runs as $pupil"; tail -20 "$build/phone.log" 2>/dev/null; exit 1; }
env_of() { tr '\0' '\n' <"/proc/$phone/environ" | sed -n "s/^$1=//p"; }
owner=$(ps -o user= -p "$phone") fail=0
echo "phone $phone runs as $owner: LANG=$(env_of LANG) QT_IM_MODULE=$(env_of QT_IM_MODULE) HOME=$(env_of HOME)"
[ "$owner" = "$pupil" ] || { echo "FAIL: the phone runs as $owner"; fail=1; }
want_home=$(getent passwd "$pupil" | cut -d: -f6)
for kv in LANG=ja_JP.UTF-8 LC_MESSAGES=ja_JP.UTF-8 QT_IM_MODULE=fcitx XMODIFIERS=@im=fcitx USER=$pupil HOME=$want_home; do
  [ "$(env_of "${kv%%=*}")" = "${kv#*=}" ] || { echo "FAIL: the phone has ${kv%%=*}=$(env_of "${kv%%=*}"), not ${kv#*=}"; fail=1; }
done
grep -q "running the phone as $pupil" "$work/run.log" || { echo "FAIL: tools/run did not say whom it runs the phone as"; fail=1; }
# The phone reaches the class server: its first poll names the PC.
for _ in $(seq 100); do
  php -r '$p = new PDO($argv[1]); exit($p->query("SELECT COUNT(*) FROM kurivo_phones")->fetchColumn() > 0 ? 0 : 1);' \
    "sqlite:$work/kurivo.sqlite" 2>/dev/null && break
  sleep 0.3
done
php -r '$p = new PDO($argv[1]); exit($p->query("SELECT COUNT(*) FROM kurivo_phones")->fetchColumn() > 0 ? 0 : 1);' \
  "sqlite:$work/kurivo.sqlite" 2>/dev/null || { echo "FAIL: the phone did not poll the class server"; fail=1; }

# Stopping tools/run stops the phone it started (TERM: a job started in the background, as here,
# ignores INT from the start, and sudo passes that on).
sudo_pid=$(pgrep -P "$run" -x sudo | head -1)
[ -n "$sudo_pid" ] && kill -TERM "$sudo_pid"
for _ in $(seq 100); do kill -0 "$phone" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$phone" 2>/dev/null; then echo "FAIL: the phone outlived tools/run"; kill "$phone"; fail=1; fi
[ "$fail" -eq 0 ] && echo "the phone ran as $pupil with the locale and input method of $pupil's shell"
exit "$fail"
