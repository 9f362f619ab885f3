#!/usr/bin/env bash
# tools/setup's package step on a fresh Debian 12 root booted with systemd
# (systemd-nspawn -b), as on a developer's machine: every package that
# tools/test installs goes in, and afterwards no service or socket that those
# packages brought is enabled at boot or running (the web and database
# servers among them), none starts when the root boots again, and the
# set-up's policy-rc.d is gone. Timers (log rotation and the like) stay as
# Debian enables them.
#   setup_services_test.sh <source-folder> <work-folder>
# Needs root, mmdebstrap, systemd-nspawn and Debian's mirror; skips (exit 77)
# without them, or where systemd cannot boot in a container on this host.
# The packages are downloaded into the root first; the booted container has
# no network of its own.
set -euo pipefail
src=$1
work=$2
skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "needs root"
for t in mmdebstrap systemd-nspawn nsenter; do
  command -v "$t" >/dev/null || skip "$t is not installed"
done
mirror=${KURIVO_DEBIAN_MIRROR:-http://deb.debian.org/debian}
security=${KURIVO_DEBIAN_SECURITY:-http://deb.debian.org/debian-security}
started=$SECONDS
step() { echo "== $* ($((SECONDS - started)) s)"; }
rm -rf "$work"
mkdir -p "$work"
root=$(realpath -m "$work/root")

step "a fresh Debian 12 root with systemd"
mmdebstrap --quiet --mode=root --variant=apt --include=systemd-sysv,dbus \
  bookworm "$root" \
  "deb $mirror bookworm main" "deb $mirror bookworm-updates main" "deb $security bookworm-security main" ||
  skip "mmdebstrap could not make a Debian 12 root (no mirror?)"
mkdir -p "$root/root/kurivo/tools"
cp "$src/tools/setup" "$src"/tools/debian-packages*.txt "$root/root/kurivo/tools/"

step "the packages downloaded beforehand (the container has no network)"
lists=(tools/debian-packages.txt tools/debian-packages-test.txt)
mapfile -t packages < <(cd "$src" && sed -e 's/#.*//' -e 's/[[:space:]]*$//' -e '/^[[:space:]]*$/d' "${lists[@]}")
chroot "$root" apt-get update -q >/dev/null
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --download-only "${packages[@]}" >"$work/download.log" 2>&1 ||
  { tail -n 20 "$work/download.log"; echo "FAIL: the packages of tools/debian-packages*.txt cannot be had"; exit 1; }

step "booting the root with systemd"
nspawn=
leader=
in_box() { nsenter -t "$leader" -a env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@"; }
stop_box() {
  [ -n "$nspawn" ] || return 0
  [ -n "$leader" ] && in_box systemctl poweroff >/dev/null 2>&1 || true
  for _ in $(seq 150); do kill -0 "$nspawn" 2>/dev/null || break; sleep 0.2; done
  kill -9 "$nspawn" 2>/dev/null || true
  wait "$nspawn" 2>/dev/null || true
  nspawn=
}
trap stop_box EXIT
boot_box() {
  # A host with cgroup v1 only (many CI machines) needs the legacy hierarchy;
  # the root's own /etc/localtime, so that installing tzdata can replace it.
  SYSTEMD_NSPAWN_UNIFIED_HIERARCHY=${SYSTEMD_NSPAWN_UNIFIED_HIERARCHY:-0} systemd-nspawn -q -D "$root" -b \
    --private-network --register=no --keep-unit --timezone=off >>"$work/nspawn.log" 2>&1 </dev/null &
  nspawn=$!
  leader=
  local p state
  for _ in $(seq 300); do
    for p in $(pgrep -P "$nspawn" 2>/dev/null); do
      [ "$(cat "/proc/$p/comm" 2>/dev/null)" = systemd ] || continue
      state=$(nsenter -t "$p" -a systemctl is-system-running 2>/dev/null || true)
      if [ "$state" = running ] || [ "$state" = degraded ]; then leader=$p; return 0; fi
    done
    kill -0 "$nspawn" 2>/dev/null || break
    sleep 0.2
  done
  return 1
}
if ! boot_box; then
  tail -n 5 "$work/nspawn.log" || true
  stop_box
  skip "systemd did not boot in a container on this host (systemd-nspawn -b; see $work/nspawn.log)"
fi
echo "systemd runs in the container ($(in_box systemctl is-system-running || true))"

units() { # the unit files enabled at boot of the given types
  in_box systemctl list-unit-files --no-legend --state=enabled --type="$1" | awk '{print $1}' | sort
}
enabled_before=$(units service,socket)
timers_before=$(units timer)

step "tools/setup --packages-only, as tools/test runs it"
in_box sh -c 'cd /root/kurivo && KURIVO_PACKAGE_LISTS=tools/debian-packages-test.txt tools/setup --packages-only' \
  >"$work/setup.log" 2>&1 </dev/null || { tail -n 30 "$work/setup.log"; echo "FAIL: tools/setup"; exit 1; }
grep '^kurivo:' "$work/setup.log" | sed 's/^/  /'

step "no service or socket of what was installed is enabled at boot or running"
fail=
for u in nginx apache2 php8.2-fpm postgresql mariadb haproxy; do
  in_box systemctl cat "$u.service" >/dev/null 2>&1 || { echo "FAIL: $u.service was not installed"; fail=1; continue; }
  state=$(in_box systemctl is-enabled "$u.service" 2>/dev/null || true)
  active=$(in_box systemctl is-active "$u.service" 2>/dev/null || true)
  echo "  $u.service: $state, $active"
  [ "$state" = disabled ] || { echo "FAIL: $u.service is $state after the set-up"; fail=1; }
  [ "$active" = inactive ] || { echo "FAIL: $u.service is $active after the set-up"; fail=1; }
done
added=$(comm -13 <(echo "$enabled_before") <(units service,socket))
[ -z "$added" ] || { echo "FAIL: services or sockets enabled at boot by the set-up:"; echo "$added" | sed 's/^/  /'; fail=1; }
# Timers stay: the maintenance jobs that Debian enables on every system.
timers=$(comm -13 <(echo "$timers_before") <(units timer) | tr '\n' ' ')
echo "  timers the packages brought, left as Debian enables them: ${timers:-none}"
[ ! -e "$root/usr/sbin/policy-rc.d" ] || { echo "FAIL: the set-up left /usr/sbin/policy-rc.d"; fail=1; }
[ -z "$fail" ] || exit 1

step "booted again: none of them starts"
stop_box
boot_box || { tail -n 5 "$work/nspawn.log"; echo "FAIL: the root no longer boots"; exit 1; }
running=$(in_box systemctl list-units --no-legend --state=active --type=service | awk '{print $1}' |
  grep -E '^(nginx|apache2|php8\.2-fpm|postgresql.*|mariadb|mysql|haproxy)\.service$' || true)
[ -z "$running" ] || { echo "FAIL: started at boot: $running"; exit 1; }
stop_box
trap - EXIT
step "done"
rm -rf "$root"
