#!/usr/bin/env bash
# The README's installation steps on Debian's own configuration, as the
# packages install it: a copy of /etc/nginx or /etc/apache2 and of
# /etc/php/8.2/fpm in a temporary folder, the shipped files put in place the
# way the README says, only the machine's paths and port 80 moved (to the
# folder and a loopback port). PHP-FPM and the web server run as www-data, as
# on a school's server, so this also shows that the web server reaches the
# pool's socket. Then a few requests: the menu, a webmail poll, a missing
# page and the settings file.
# With pgsql, the README's PostgreSQL steps too, on a cluster of Debian's
# own tools (pg_createcluster, pg_ctlcluster) made for this run: its
# configuration, data, socket and log in the temporary folder
# (PG_CLUSTER_CONF_ROOT, so the machine's own clusters are not seen), on a
# free loopback port, dropped at the end. The README's createuser and
# createdb lines and its settings are taken from the README itself and run
# as they stand; the server then logs in with the password, over TCP to
# 127.0.0.1, as Debian's pg_hba.conf asks.
#   tests/server/engines/debian_site_test.sh nginx|apache [sqlite|pgsql]     (as root)
set -euo pipefail
kind=${1:?nginx or apache}
db=${2:-sqlite}
here=$(cd "$(dirname "$0")" && pwd)
server=$(cd "$here/../../../server" && pwd)
if [ "$(id -u)" -ne 0 ]; then
  echo "needs root: the servers run as www-data, as Debian's packages run them"
  exit 77
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/kurivo-debian-$kind.XXXXXX")
chmod 0755 "$tmp"
# From here: PostgreSQL's tools, run as postgres, cannot start in a 0700 home.
cd "$tmp"
pids=()
cluster=
cleanup() {
  local p
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  if [ -n "$cluster" ]; then
    pg_dropcluster --stop $cluster >/dev/null 2>&1 || true
  fi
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
# "Copy this folder to the server": a copy the web server's user can read,
# as a checkout in a 0700 home is not.
(umask 022 && cp -r --no-preserve=mode,ownership "$server" "$tmp/srv/kurivo")
rm -f "$tmp/srv/kurivo/config/local.ini"
# The database of this run, writable by www-data only.
mkdir -m 0750 "$tmp/data" && chown www-data:www-data "$tmp/data"
if [ "$db" = sqlite ]; then
  printf 'dsn = "sqlite:%s/data/kurivo.sqlite"\ntimezone = "Asia/Tokyo"\n' "$tmp" >"$tmp/settings.ini"
  chmod 0644 "$tmp/settings.ini"
else
  [ "$db" = pgsql ] || { echo "database: sqlite or pgsql" >&2; exit 2; }
  readme=$server/README.md
  # The lines of the code blocks of the README's step N of the school's server.
  step() { # N
    awk -v n="$1" '
      /^## A school.s server/ {in_section = 1; next}
      /^## / {in_section = 0}
      in_section && $0 ~ "^" n "\\. " {in_step = 1; next}
      in_section && $0 ~ "^" (n + 1) "\\. " {in_step = 0}
      in_step && /^ *```/ {fence = !fence; next}
      in_step && fence {sub(/^   /, ""); print}' "$readme"
  }
  # Step 1 names every PHP extension the server uses (php-fpm pulls in none of these).
  packages=$(step 1)
  for ext in intl mbstring pdo_pgsql; do
    so=$(php -r "echo ini_get('extension_dir');")/$ext.so
    pkg=$(dpkg -S "$so" | cut -d: -f1)          # php8.2-intl ...
    grep -Eq "(^| )(${pkg}|${pkg/php8.2-/php-})( |$)" <<<"$packages" \
      || fail "README step 1 installs no package with $ext ($pkg): $packages"
  done
  # Debian's tools, on a cluster of this run only.
  export PG_CLUSTER_CONF_ROOT=$tmp/etc/postgresql
  mkdir -p "$PG_CLUSTER_CONF_ROOT" "$tmp/pg"
  chown postgres:postgres "$tmp/pg"
  pgport=$(php -r '$s=stream_socket_server("tcp://127.0.0.1:0");$n=stream_socket_get_name($s,false);echo substr($n,strrpos($n,":")+1);')
  pg_createcluster --datadir "$tmp/pg/data" --socketdir "$tmp/pg/run" --logfile "$tmp/log/postgresql.log" \
    --port "$pgport" --start-conf manual 15 main >"$tmp/log/pg_createcluster.out" 2>&1 \
    || fail "pg_createcluster: $(cat "$tmp/log/pg_createcluster.out")"
  cluster="15 main"
  [ "$(pg_lsclusters -h | wc -l)" = 1 ] || fail "other clusters are visible: $(pg_lsclusters)"
  pg_ctlcluster --skip-systemctl-redirect 15 main start >"$tmp/log/pg_ctlcluster.out" 2>&1 \
    || fail "pg_ctlcluster start: $(cat "$tmp/log/pg_ctlcluster.out")"
  # Step 3 as the README writes it; createuser --pwprompt asks twice.
  password=kurivo-$RANDOM$RANDOM
  commands=$(step 3)
  grep -q createuser <<<"$commands" && grep -q createdb <<<"$commands" || fail "README step 3 has no createuser/createdb: $commands"
  (cd "$tmp" && printf '%s\n%s\n' "$password" "$password" | bash -euo pipefail -c "$commands") \
    >"$tmp/log/step3.out" 2>&1 || fail "README step 3: $(cat "$tmp/log/step3.out")"
  # Step 4: the README's settings, with this run's password and port (the
  # README's server listens on PostgreSQL's own port, 5432).
  step 4 | awk '/^[a-z_]+ = / || /^;/' \
    | sed -e "s#^db_password = .*#db_password = \"$password\"#" -e "s#host=127.0.0.1;#host=127.0.0.1;port=$pgport;#" \
    >"$tmp/settings.ini"
  grep -q "port=$pgport;dbname=kurivo" "$tmp/settings.ini" || fail "README step 4 has no dsn for 127.0.0.1: $(cat "$tmp/settings.ini")"
  # The README's permissions: root and the PHP workers read the password.
  chown root:www-data "$tmp/settings.ini"
  chmod 640 "$tmp/settings.ini"
fi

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
if [ "$db" = sqlite ]; then
  # The poll above made the database as www-data, in the folder of the settings.
  [ "$(stat -c %U "$tmp/data/kurivo.sqlite")" = www-data ] || fail "the database was not made by www-data"
else
  # The poll reached PostgreSQL as kurivo: the tables are its own, PC7 is in them.
  names=$(cd "$tmp" && su postgres -c "psql -XtAq -d kurivo -c 'SELECT tableowner FROM pg_tables WHERE tablename = '\''kurivo_phones'\'';' -c 'SELECT name FROM kurivo_phones;'")
  [ "$names" = $'kurivo\nPC7' ] || fail "PostgreSQL holds: $names"
  [ -z "$(ls -A "$tmp/data")" ] || fail "something was written beside the code: $(ls -A "$tmp/data")"
  # Step 7: the teacher's password, set as root (asked twice); the settings
  # file must stay readable by the PHP workers, and nobody else.
  teacher=teacher-$RANDOM$RANDOM
  printf '%s\n%s\n' "$teacher" "$teacher" | KURIVO_SETTINGS=$tmp/settings.ini php "$tmp/srv/kurivo/tools/teacher-password.php" \
    >"$tmp/log/step7.out" 2>&1 || fail "README step 7: $(cat "$tmp/log/step7.out")"
  grep -q '^teacher_password_hash = ' "$tmp/settings.ini" || fail "step 7 wrote no password hash"
  perms=$(stat -c %U:%G:%a "$tmp/settings.ini")
  [ "$perms" = root:www-data:640 ] || fail "after step 7 the settings file is $perms, not root:www-data:640"
  check 200 'PC7#c##WebMailNameEnd#' POST /webmail/webmail.php 'from=PC7&to=&subject=&body=&ack='
fi
echo "ok: $kind with PHP-FPM as Debian installs them, both as www-data, on $db"
