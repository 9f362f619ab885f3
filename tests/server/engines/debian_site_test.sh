#!/usr/bin/env bash
# The README's installation steps on Debian's own configuration, as the
# packages install it: a copy of /etc/nginx or /etc/apache2 and of
# /etc/php/8.2/fpm in a temporary folder, the shipped files put in place the
# way the README says, only the machine's paths and port 80 moved (to the
# folder and a loopback port). PHP-FPM and the web server run as www-data, as
# on a school's server, so this also shows that the web server reaches the
# pool's socket. Then a few requests: the menu, a webmail poll, a missing
# page and the settings file.
#   tests/server/engines/debian_site_test.sh nginx|apache      (as root)
set -euo pipefail
kind=${1:?nginx or apache}
here=$(cd "$(dirname "$0")" && pwd)
server=$(cd "$here/../../../server" && pwd)
if [ "$(id -u)" -ne 0 ]; then
  echo "needs root: the servers run as www-data, as Debian's packages run them"
  exit 77
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/kurivo-debian-$kind.XXXXXX")
chmod 0755 "$tmp"
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  local f
  for f in "$tmp"/log/*; do [ -s "$f" ] && { echo "--- $f" >&2; tail -n 30 "$f" >&2; }; done
  exit 1
}
port=$(php -r '$s=stream_socket_server("tcp://127.0.0.1:0");$n=stream_socket_get_name($s,false);echo substr($n,strrpos($n,":")+1);')
mkdir -p "$tmp/etc" "$tmp/run/php" "$tmp/log" "$tmp/srv"
chown www-data:www-data "$tmp/run/php"
# "Copy this folder to the server": the code stays where it is, /srv/kurivo is a link.
ln -s "$server" "$tmp/srv/kurivo"
# The database of this run, writable by www-data only.
mkdir -m 0750 "$tmp/data" && chown www-data:www-data "$tmp/data"
printf 'dsn = "sqlite:%s/data/kurivo.sqlite"\ntimezone = "Asia/Tokyo"\n' "$tmp" >"$tmp/settings.ini"
chmod 0644 "$tmp/settings.ini"

# Every path of the machine that a copied file names, moved into $tmp.
relocate() { # file...
  sed -i -e "s#/etc/nginx#$tmp/etc/nginx#g" -e "s#/etc/apache2#$tmp/etc/apache2#g" \
         -e "s#/etc/php/8.2/fpm#$tmp/etc/fpm#g" -e "s#/run/php/#$tmp/run/php/#g" \
         -e "s#/run/nginx.pid#$tmp/run/nginx.pid#g" -e "s#/var/log/nginx#$tmp/log#g" \
         -e "s#/var/log/php8.2-fpm.log#$tmp/log/php-fpm.log#g" -e "s#/srv/kurivo#$tmp/srv/kurivo#g" "$@"
}

# PHP-FPM: Debian's configuration, and the pool as the README installs it.
cp -a /etc/php/8.2/fpm "$tmp/etc/fpm"
rm -f "$tmp/etc/fpm/pool.d/"*.conf    # Debian's www pool would take the machine's socket
cp "$server/conf/php-fpm-kurivo.conf" "$tmp/etc/fpm/pool.d/kurivo.conf"
# The README's optional line, pointing at this run's settings.
sed -i "s#^;env\[KURIVO_SETTINGS\] = .*#env[KURIVO_SETTINGS] = $tmp/settings.ini#" "$tmp/etc/fpm/pool.d/kurivo.conf"
grep -q "^env\[KURIVO_SETTINGS\] = $tmp" "$tmp/etc/fpm/pool.d/kurivo.conf" || fail "pool file has no KURIVO_SETTINGS line"
relocate "$tmp/etc/fpm/php-fpm.conf" "$tmp/etc/fpm/pool.d/kurivo.conf"
/usr/sbin/php-fpm8.2 --nodaemonize --fpm-config "$tmp/etc/fpm/php-fpm.conf" -c "$tmp/etc/fpm/php.ini" \
  >"$tmp/log/php-fpm.out" 2>&1 &
pids+=($!)

if [ "$kind" = nginx ]; then
  cp -a /etc/nginx "$tmp/etc/nginx"
  # README: copy the site, enable it, disable Debian's default site.
  cp "$server/conf/nginx-kurivo.conf" "$tmp/etc/nginx/sites-available/kurivo"
  ln -s ../sites-available/kurivo "$tmp/etc/nginx/sites-enabled/kurivo"
  rm -f "$tmp/etc/nginx/sites-enabled/default"
  relocate "$tmp/etc/nginx/nginx.conf" "$tmp/etc/nginx/sites-available/kurivo"
  sed -i -e "s#^\(\s*\)listen 80;#\1listen 127.0.0.1:$port;#" -e '/listen \[::\]:80;/d' \
    "$tmp/etc/nginx/sites-available/kurivo"
  /usr/sbin/nginx -t -c "$tmp/etc/nginx/nginx.conf" >"$tmp/log/nginx-t.out" 2>&1 \
    || fail "nginx -t: $(cat "$tmp/log/nginx-t.out")"
  /usr/sbin/nginx -c "$tmp/etc/nginx/nginx.conf" -g 'daemon off;' >"$tmp/log/nginx.out" 2>&1 &
  pids+=($!)
else
  cp -a /etc/apache2 "$tmp/etc/apache2"
  export APACHE_CONFDIR=$tmp/etc/apache2
  # README: a2enmod proxy_fcgi, a2dissite 000-default, a2ensite kurivo.
  cp "$server/conf/apache-kurivo.conf" "$tmp/etc/apache2/sites-available/kurivo.conf"
  a2enmod -q proxy_fcgi >/dev/null
  a2dissite -q 000-default >/dev/null
  a2ensite -q kurivo >/dev/null
  relocate "$tmp/etc/apache2/sites-available/kurivo.conf"
  sed -i "s#<VirtualHost \*:80>#<VirtualHost *:$port>#" "$tmp/etc/apache2/sites-available/kurivo.conf"
  sed -i "s#^Listen 80\$#Listen 127.0.0.1:$port#" "$tmp/etc/apache2/ports.conf"
  # envvars names the machine's run, lock and log folders: moved as well.
  . "$tmp/etc/apache2/envvars"
  export APACHE_PID_FILE=$tmp/run/apache2.pid APACHE_RUN_DIR=$tmp/run APACHE_LOCK_DIR=$tmp/run \
         APACHE_LOG_DIR=$tmp/log
  /usr/sbin/apache2 -d "$tmp/etc/apache2" -t >"$tmp/log/apache2-t.out" 2>&1 \
    || fail "apache2 -t: $(cat "$tmp/log/apache2-t.out")"
  /usr/sbin/apache2 -d "$tmp/etc/apache2" -DFOREGROUND >"$tmp/log/apache2.out" 2>&1 &
  pids+=($!)
fi

for _ in $(seq 200); do
  [ -S "$tmp/run/php/kurivo-fpm.sock" ] && php -r "exit(@fsockopen('127.0.0.1', $port) ? 0 : 1);" && break
  sleep 0.05
done
[ -S "$tmp/run/php/kurivo-fpm.sock" ] || fail "php-fpm made no socket"
[ "$(stat -c %U "$tmp/run/php/kurivo-fpm.sock")" = www-data ] || fail "the socket does not belong to www-data"

# status body-pattern method path [form]
check() {
  local want=$1 pattern=$2 method=$3 path=$4 form=${5:-}
  local out
  out=$(php -r '
    [, $url, $method, $form] = $argv;
    $ctx = stream_context_create(["http" => ["method" => $method, "ignore_errors" => true, "timeout" => 10,
        "header" => "Content-Type: application/x-www-form-urlencoded", "content" => $form]]);
    $body = @file_get_contents($url, false, $ctx);
    preg_match("~^HTTP/\S+ (\d+)~", $http_response_header[0] ?? "", $m);
    echo ($m[1] ?? "0"), "\n", $body;' "http://127.0.0.1:$port$path" "$method" "$form")
  local status=${out%%$'\n'*}
  [ "$status" = "$want" ] || fail "$method $path: status $status, expected $want"
  grep -q -- "$pattern" <<<"$out" || fail "$method $path: no '$pattern' in the answer"
  echo "ok: $method $path -> $status"
}
check 200 '授業メニュー' GET /index.php
check 200 'PC7#c##WebMailNameEnd#' POST /webmail/webmail.php 'from=PC7&to=&subject=&body=&ack='
check 404 '' GET /lessons/none.php
check 404 '' GET /config/settings.ini
# The poll above made the database as www-data, in the folder of the settings.
[ "$(stat -c %U "$tmp/data/kurivo.sqlite")" = www-data ] || fail "the database was not made by www-data"
echo "ok: $kind with PHP-FPM as Debian installs them, both as www-data"
