#!/usr/bin/env bash
# Load figures for the class server: polls per second that the webmail page
# answers with 40, 1000 and 5000 phones known, next to the rate at which the
# same web server sends a static file of the same size, and a PHP page that
# only sends that file (what PHP itself costs), measured in the same run; for
# PHP's built-in server and for nginx with PHP-FPM, each on SQLite
# and on PostgreSQL. Each rate is taken at the best of several numbers of
# connections (CONNECTIONS, 8 32 128): with too few the client, not the
# server, sets the rate. At each number of connections the figure is the
# median of RUNS runs of SECONDS_PER_RUN seconds; webmail, PHP page and
# static runs alternate so that all see the same machine. p50 and p99 are the
# latencies of the webmail runs at their best point, and p99 paced that of a
# run at the rate of a school (every phone once every 20 seconds: 50 polls/s
# for 1000 phones, 250 for 5000).
#
#   bench/server/bench.sh         (needs php, wrk, php8.2-fpm, nginx, postgresql-15)
#   RUNS=5 SECONDS_PER_RUN=4 CONNECTIONS="8 32 128" PHONES="40 1000 5000" SERVERS="builtin nginx" \
#     DATABASES="sqlite pgsql" bench/server/bench.sh
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
server=$repo/server
engines=$repo/tests/server/engines
runs=${RUNS:-3}
secs=${SECONDS_PER_RUN:-3}
conn_list=${CONNECTIONS:-8 32 128}
phone_list=${PHONES:-40 1000 5000}
conns=8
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

# One wrk run with $conns connections: prints "requests/s p99-ms p50-ms".
run_wrk() { # url phones [lua-script] [delay-ms]
  local out
  out=$(PHONES=$2 DELAY_MS=${4:-0} wrk -t2 -c"$conns" -d"${secs}s" --latency ${3:+-s "$3"} "$1")
  # The built-in server closes every connection after its answer, which wrk
  # counts as a read error; refused connections, timeouts and bad statuses count.
  if grep -q 'Non-2xx' <<<"$out" || grep -Eq 'connect [1-9]|write [1-9]|timeout [1-9]' <<<"$out"; then
    echo "errors during the run:" >&2; echo "$out" >&2; exit 1
  fi
  awk 'function ms(v,  u) { u=v; gsub(/[0-9.]/, "", u); sub(/[a-z]+$/, "", v);
                             return (u == "us") ? v/1000 : (u == "s") ? v*1000 : (u == "m") ? v*60000 : v }
       /^Requests\/sec:/ {rps=$2}
       $1 == "99%" { p99 = ms($2) }
       $1 == "50%" { p50 = ms($2) }
       END {print rps, p99, p50}' <<<"$out"
}

median() { sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

echo "machine: $(nproc) CPUs, PHP $(php -r 'echo PHP_VERSION;'); built-in server with $workers workers," \
     "PHP-FPM with $fpm_workers; wrk with $conn_list connections (best point); $runs runs of ${secs}s each, medians"
printf '%-8s %-7s %6s %7s %10s %10s %10s %6s %6s %5s %8s %8s %19s %11s\n' server db phones bytes "polls/s" "php page/s" "static/s" ratio \
  "page" conns "p50 (ms)" "p99 (ms)" "p99 at ${conn_list%% *}" "p99 paced"

# The median over the runs at each number of connections, then the best of
# those: "rate connections" (and for the webmail runs "p99 p50" beside it).
best() { # file with lines "connections rate [p99 p50]"
  awk '{ n[$1]++; r[$1, n[$1]] = $2; l[$1, n[$1]] = $3; m[$1, n[$1]] = $4 }
       END { for (c in n) {
               k = n[c]; for (i = 1; i <= k; i++) idx[i] = i
               # sort the runs of c by rate (few runs: insertion sort)
               for (i = 2; i <= k; i++) { j = i; while (j > 1 && r[c, idx[j-1]] > r[c, idx[j]]) { t = idx[j]; idx[j] = idx[j-1]; idx[j-1] = t; j-- } }
               mid = idx[int((k + 1) / 2)]
               if (!(bc in n) || r[c, mid] > br) { bc = c; br = r[c, mid]; bl = l[c, mid]; bm = m[c, mid] }
             }
             print br, bc, bl, bm }' "$1"
}

# p99 of the webmail runs at the fewest connections, where a run queues least
# (the best point may lie at 128, whose p99 is mostly the wait in the queue):
# "median least most" over the runs.
p99_fewest() { # file with lines "connections rate p99 p50"
  awk -v c="${conn_list%% *}" '$1 == c { v[++k] = $3 }
       END { for (i = 2; i <= k; i++) { x = v[i]; j = i - 1; while (j > 0 && v[j] > x) { v[j+1] = v[j]; j-- } v[j+1] = x }
             print (k % 2 ? v[(k + 1) / 2] : (v[k / 2] + v[k / 2 + 1]) / 2), v[1], v[k] }' "$1"
}

for db in $databases; do
  db_start "$db"
  for web in $servers; do
    # One database for all numbers of phones, a room for each ("n40",
    # "n1000"...), behind one server, so that the runs of every number of
    # phones alternate and see the same machine. Each room has its phones
    # as their first polls record them: the first one by a poll, the others'
    # rows written alike in one go (the checks of a new name against every
    # other would take minutes for 5000). All requests come from 127.0.0.1,
    # so names are not bound to addresses.
    settings=$(php -r '
      require $argv[1] . "/server/lib/bootstrap.php";
      require $argv[1] . "/tests/server/support/Fixture.php";
      $fx = new Kurivo\Tests\Fixture(["bind_sender" => false]);
      $s = $fx->settings();
      $db = Kurivo\Store::open($s);
      $now = time();
      foreach (array_slice($argv, 2) as $n) {
          $room = Kurivo\Room::fromQuery(["room" => "n$n"]);
          (new Kurivo\Webmail($db, $s, null, $room))->handle(["from" => "PC1"], "127.0.0.1", $now);
          $lesson = Kurivo\Lessons::latest($db, $room)["id"];
          $db->transaction(function () use ($db, $lesson, $now, $n): void {
              for ($i = 2; $i <= (int) $n; $i++) {
                  $db->run("INSERT INTO kurivo_phones (lesson_id, name, address, polls, first_seen, last_seen)
                            VALUES (?, ?, ?, 1, ?, ?)", [$lesson, "PC$i", "127.0.0.1", $now, $now]);
              }
              Kurivo\Lessons::namesChanged($db, $lesson);
          });
      }
      echo $fx->settingsFile;
    ' "$repo" $phone_list)
    rm -rf "$tmp/www"; mkdir -p "$tmp/www"
    for f in "$server/public/"*; do ln -s "$f" "$tmp/www/"; done

    if [ "$web" = builtin ]; then
      mail_port=$(start_builtin "$server/public" "$server/router.php" "$settings" "$tmp/mail.log")
    else
      mail_port=$(start_fpm_site "$web" "$settings" "$tmp/www")
    fi
    for phones in $phone_list; do
      url="http://127.0.0.1:$mail_port/webmail/webmail.php?room=n$phones"
      php -r 'echo file_get_contents($argv[1], false, stream_context_create(["http" => ["method" => "POST",
          "header" => "Content-Type: application/x-www-form-urlencoded", "content" => "from=PC1&to=&subject=&body=&ack="]]));' \
          "$url" >"$tmp/www/answer$phones.html"
      printf '<?php\nreadfile(__DIR__ . "/answer%s.html");\n' "$phones" >"$tmp/www/answer$phones.php"
      : >"$tmp/mail$phones.runs"; : >"$tmp/page$phones.runs"; : >"$tmp/static$phones.runs"
    done
    if [ "$web" = builtin ]; then
      # The built-in server's router serves only public/: the static file
      # comes from a second instance of the same server without it.
      static_port=$(start_builtin "$tmp/www" "" "$settings" "$tmp/static.log")
    else
      static_port=$mail_port
    fi

    for _ in $(seq "$runs"); do
      for conns in $conn_list; do
        for phones in $phone_list; do
          read -r r l m < <(run_wrk "http://127.0.0.1:$mail_port/webmail/webmail.php?room=n$phones" "$phones" "$here/poll.lua")
          echo "$conns $r $l $m" >>"$tmp/mail$phones.runs"
          read -r r _ < <(run_wrk "http://127.0.0.1:$static_port/answer$phones.php" "$phones")
          echo "$conns $r" >>"$tmp/page$phones.runs"
          read -r r _ < <(run_wrk "http://127.0.0.1:$static_port/answer$phones.html" "$phones")
          echo "$conns $r" >>"$tmp/static$phones.runs"
        done
      done
    done
    for phones in $phone_list; do
      paced=-
      if [ "$phones" -ge 1000 ]; then
        # Every phone once in 20 s: 8 connections, each waiting so long after
        # an answer that together they make phones/20 requests a second.
        conns=8
        read -r _ paced _ < <(secs=$paced_secs run_wrk "http://127.0.0.1:$mail_port/webmail/webmail.php?room=n$phones" \
          "$phones" "$here/poll.lua" $((conns * 1000 * 20 / phones)))
      fi
      read -r m c l p50 < <(best "$tmp/mail$phones.runs")
      read -r few flo fhi < <(p99_fewest "$tmp/mail$phones.runs")
      read -r pg _ < <(best "$tmp/page$phones.runs")
      read -r s _ < <(best "$tmp/static$phones.runs")
      printf '%-8s %-7s %6s %7s %10.0f %10.0f %10.0f %5.0f%% %5.0f%% %5s %8.1f %8.1f %19s %11s\n' "$web" "$db" "$phones" \
        "$(stat -c %s "$tmp/www/answer$phones.html")" "$m" "$pg" "$s" "$(awk -v a="$m" -v b="$s" 'BEGIN{print 100*a/b}')" \
        "$(awk -v a="$pg" -v b="$s" 'BEGIN{print 100*a/b}')" "$c" "$p50" "$l" "$(printf '%.1f (%.1f–%.1f)' "$few" "$flo" "$fhi")" "$paced"
    done
    stop_servers
    rm -rf "$(dirname "$settings")"
  done
  db_stop
done
echo "(ratio: webmail polls against the static file; page: the PHP page that only sends the file, against"
echo " the static file, the most any PHP page reaches; each at its best number of connections, conns: the"
echo " webmail's; p99 at ${conn_list%% *}: the median p99 of the runs with ${conn_list%% *} connections, and the least and most of"
echo " them; p99 paced: every phone polling once in 20 s; a class of 40 phones polls about twice a second)"
