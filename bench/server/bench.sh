#!/usr/bin/env bash
# Load figures for the class server: polls per second that the webmail page
# answers with 40 and with 1000 phones known, next to the rate at which the
# same web server sends a static file of the same size, and a PHP page that
# only sends that file (what PHP itself costs), measured in the same run; for
# PHP's built-in server and for nginx with PHP-FPM, each on SQLite
# and on PostgreSQL. Each figure is the median of RUNS runs of SECONDS_PER_RUN
# seconds; webmail and static runs alternate so that both see the same machine.
# p99 is the 99th percentile latency of the webmail runs at saturation, and,
# for 1000 phones, of a paced run at the rate of a school (every phone once
# every 20 seconds: 50 polls/s).
#
#   bench/server/bench.sh         (needs php, wrk, php8.2-fpm, nginx, postgresql-15)
#   RUNS=5 SECONDS_PER_RUN=4 CONNECTIONS=8 SERVERS="builtin nginx" DATABASES="sqlite pgsql" bench/server/bench.sh
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
server=$repo/server
engines=$repo/tests/server/engines
runs=${RUNS:-3}
secs=${SECONDS_PER_RUN:-3}
conns=${CONNECTIONS:-8}
workers=${WORKERS:-4}          # built-in server workers, as server/run starts it
fpm_workers=${FPM_WORKERS:-16} # as server/conf/php-fpm-kurivo.conf
paced_secs=${PACED_SECONDS:-10}
servers=${SERVERS:-builtin nginx}
databases=${DATABASES:-sqlite pgsql}
command -v wrk >/dev/null || { echo "wrk is missing (apt-get install wrk)" >&2; exit 1; }

. "$engines/db.sh"
tmp=$(mktemp -d)
chmod 0755 "$tmp"
pids=()
# Each server runs in a process group of its own, listed in $tmp/groups: the
# built-in server forks workers that outlive a kill of the first process, and
# a server started inside $(...) cannot add to an array of this shell.
stop_servers() {
  local p _ left
  if [ -s "$tmp/groups" ]; then
    while read -r p; do kill -TERM -- "-$p" 2>/dev/null || true; done <"$tmp/groups"
    for _ in $(seq 50); do
      left=0
      while read -r p; do if kill -0 -- "-$p" 2>/dev/null; then left=1; fi; done <"$tmp/groups"
      [ "$left" = 0 ] && break
      sleep 0.1
    done
    while read -r p; do kill -KILL -- "-$p" 2>/dev/null || true; done <"$tmp/groups"
    : >"$tmp/groups"
  fi
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  pids=()
}
cleanup() { stop_servers; db_stop; rm -rf "$tmp"; }
trap cleanup EXIT
trap 'exit 130' INT TERM

free_port() { php -r '$s=stream_socket_server("tcp://127.0.0.1:0");$n=stream_socket_get_name($s,false);echo substr($n,strrpos($n,":")+1);'; }

wait_port() {
  local _
  for _ in $(seq 200); do
    php -r "exit(@fsockopen('127.0.0.1', $1) ? 0 : 1);" && return 0
    sleep 0.05
  done
  echo "server on port $1 did not start" >&2; exit 1
}

start_builtin() { # docroot router-or-empty settings log -> prints port
  local port; port=$(free_port)
  PHP_CLI_SERVER_WORKERS=$workers KURIVO_SETTINGS="$3" \
    setsid php -S "127.0.0.1:$port" -t "$1" ${2:+"$2"} >"$4" 2>&1 &
  echo $! >>"$tmp/groups"
  wait_port "$port"
  echo "$port"
}

start_fpm_site() { # kind settings docroot -> prints port (nginx or Apache and PHP-FPM, server/conf files)
  local fifo=$tmp/site.$RANDOM
  mkfifo "$fifo"
  setsid php "$engines/serve.php" "$1" "$2" "$3" "$fpm_workers" >"$fifo" 2>"$tmp/site.err" &
  echo $! >>"$tmp/groups"
  local port
  read -r port <"$fifo" || { cat "$tmp/site.err" >&2; exit 1; }
  rm -f "$fifo"
  echo "$port"
}

# One wrk run: prints "requests/s p99-ms".
run_wrk() { # url phones [lua-script] [delay-ms]
  local out
  out=$(PHONES=$2 DELAY_MS=${4:-0} wrk -t2 -c"$conns" -d"${secs}s" --latency ${3:+-s "$3"} "$1")
  # The built-in server closes every connection after its answer, which wrk
  # counts as a read error; refused connections, timeouts and bad statuses count.
  if grep -q 'Non-2xx' <<<"$out" || grep -Eq 'connect [1-9]|write [1-9]|timeout [1-9]' <<<"$out"; then
    echo "errors during the run:" >&2; echo "$out" >&2; exit 1
  fi
  awk '/^Requests\/sec:/ {rps=$2}
       $1 == "99%" { v=$2; u=v; gsub(/[0-9.]/, "", u); sub(/[a-z]+$/, "", v);
                     ms = (u == "us") ? v/1000 : (u == "s") ? v*1000 : (u == "m") ? v*60000 : v }
       END {print rps, ms}' <<<"$out"
}

median() { sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

echo "machine: $(nproc) CPUs, PHP $(php -r 'echo PHP_VERSION;'); built-in server with $workers workers," \
     "PHP-FPM with $fpm_workers; wrk $conns connections; $runs runs of ${secs}s each, medians"
printf '%-8s %-7s %6s %7s %10s %10s %10s %6s %6s %9s %11s\n' server db phones bytes "polls/s" "php page/s" "static/s" ratio \
  "page" "p99 (ms)" "p99 @50/s"

for db in $databases; do
  db_start "$db"
  for web in $servers; do
    for phones in 40 1000; do
      # A fresh database (a SQLite file, or a database on the server started
      # above) with the phones of the lesson, as their first polls record them.
      # All requests come from 127.0.0.1, so names are not bound to addresses.
      settings=$(php -r '
        require $argv[1] . "/server/lib/bootstrap.php";
        require $argv[1] . "/tests/server/support/Fixture.php";
        $fx = new Kurivo\Tests\Fixture(["bind_sender" => false]);
        $s = $fx->settings();
        $w = new Kurivo\Webmail(Kurivo\Store::open($s), $s, null);
        for ($i = 1; $i <= (int) $argv[2]; $i++) { $w->handle(["from" => "PC$i"], "127.0.0.1", time()); }
        echo $fx->settingsFile;
      ' "$repo" "$phones")
      rm -rf "$tmp/www"; mkdir -p "$tmp/www"
      for f in "$server/public/"*; do ln -s "$f" "$tmp/www/"; done

      if [ "$web" = builtin ]; then
        mail_port=$(start_builtin "$server/public" "$server/router.php" "$settings" "$tmp/mail.log")
      else
        mail_port=$(start_fpm_site "$web" "$settings" "$tmp/www")
      fi
      url="http://127.0.0.1:$mail_port/webmail/webmail.php"
      php -r 'echo file_get_contents($argv[1], false, stream_context_create(["http" => ["method" => "POST",
          "header" => "Content-Type: application/x-www-form-urlencoded", "content" => "from=PC1&to=&subject=&body=&ack="]]));' \
          "$url" >"$tmp/www/answer.html"
      bytes=$(stat -c %s "$tmp/www/answer.html")
      printf '<?php\nreadfile(__DIR__ . "/answer.html");\n' >"$tmp/www/answer.php"
      if [ "$web" = builtin ]; then
        # The built-in server's router serves only public/: the static file
        # comes from a second instance of the same server without it.
        static_port=$(start_builtin "$tmp/www" "" "$settings" "$tmp/static.log")
      else
        static_port=$mail_port
      fi

      mail=(); page=(); static=(); p99=()
      for _ in $(seq "$runs"); do
        read -r r l < <(run_wrk "$url" "$phones" "$here/poll.lua")
        mail+=("$r"); p99+=("$l")
        read -r r _ < <(run_wrk "http://127.0.0.1:$static_port/answer.php" "$phones")
        page+=("$r")
        read -r r _ < <(run_wrk "http://127.0.0.1:$static_port/answer.html" "$phones")
        static+=("$r")
      done
      paced=-
      if [ "$phones" = 1000 ]; then
        # Every phone once in 20 s: $conns connections, each waiting so long
        # after an answer that together they make 50 requests a second.
        read -r _ paced < <(secs=$paced_secs run_wrk "$url" "$phones" "$here/poll.lua" $((conns * 1000 / 50)))
      fi
      m=$(printf '%s\n' "${mail[@]}" | median)
      s=$(printf '%s\n' "${static[@]}" | median)
      pg=$(printf '%s\n' "${page[@]}" | median)
      l=$(printf '%s\n' "${p99[@]}" | median)
      printf '%-8s %-7s %6s %7s %10.0f %10.0f %10.0f %5.0f%% %5.0f%% %9.1f %11s\n' "$web" "$db" "$phones" "$bytes" "$m" "$pg" "$s" \
        "$(awk -v a="$m" -v b="$s" 'BEGIN{print 100*a/b}')" "$(awk -v a="$pg" -v b="$s" 'BEGIN{print 100*a/b}')" "$l" "$paced"
      stop_servers
      rm -rf "$(dirname "$settings")"
    done
  done
  db_stop
done
echo "(ratio: webmail polls against the static file; page: the PHP page that only sends the file, against"
echo " the static file, the most any PHP page reaches; p99 @50/s: 1000 phones each polling every 20 s;"
echo " a class of 40 phones polls about twice a second in all)"
