#!/usr/bin/env bash
# Load figure for the class server: polls per second that the webmail page
# answers with 40 and with 1000 phones known, next to the static-file rate of
# PHP's built-in server for a file of the same size, measured in the same run.
# Each figure is the median of RUNS runs of SECONDS seconds; the two kinds of
# run alternate so that both see the same machine state.
#
#   bench/server/bench.sh            (needs php, php-sqlite3, wrk)
#   RUNS=7 SECONDS_PER_RUN=5 CONNECTIONS=8 WORKERS=4 bench/server/bench.sh
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
server=$(cd "$here/../../server" && pwd)
runs=${RUNS:-5}
secs=${SECONDS_PER_RUN:-4}
conns=${CONNECTIONS:-8}
workers=${WORKERS:-4}   # as server/run starts it
command -v wrk >/dev/null || { echo "wrk is missing (apt-get install wrk)" >&2; exit 1; }

tmp=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$tmp"; }
trap cleanup EXIT

free_port() { php -r '$s=stream_socket_server("tcp://127.0.0.1:0");$n=stream_socket_get_name($s,false);echo substr($n,strrpos($n,":")+1);'; }

start_server() { # docroot router-or-empty log -> prints port
  local port; port=$(free_port)
  PHP_CLI_SERVER_WORKERS=$workers KURIVO_SETTINGS="$tmp/settings.ini" \
    php -S "127.0.0.1:$port" -t "$1" ${2:+"$2"} >"$3" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    php -r "exit(@fsockopen('127.0.0.1', $port) ? 0 : 1);" && { echo "$port"; return; }
    sleep 0.05
  done
  echo "server did not start" >&2; exit 1
}

rate() { # url phones -> requests per second of one run
  local out; out=$(PHONES=$2 wrk -t2 -c"$conns" -d"${secs}s" ${3:+-s "$3"} "$1")
  # The built-in server closes every connection after its answer, which wrk
  # counts as a read error; refused connections, timeouts and bad statuses count.
  if grep -q 'Non-2xx' <<<"$out" || grep -Eq 'connect [1-9]|write [1-9]|timeout [1-9]' <<<"$out"; then
    echo "errors during the run:" >&2; echo "$out" >&2; exit 1
  fi
  awk '/^Requests\/sec:/ {print $2}' <<<"$out"
}

median() { sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

echo "machine: $(nproc) CPUs, $(php -r 'echo PHP_VERSION;'), built-in server with $workers workers," \
     "wrk $conns connections, $runs runs of ${secs}s each"
printf '%-8s %12s %16s %16s %8s\n' phones "answer bytes" "webmail polls/s" "static file/s" ratio

for phones in 40 1000; do
  rm -rf "$tmp/db" "$tmp/static"; mkdir -p "$tmp/db" "$tmp/static"
  printf 'dsn = "sqlite:%s/db/class.sqlite"\nbind_sender = On\n' "$tmp" >"$tmp/settings.ini"
  # The phones of the lesson, as their first polls would record them.
  KURIVO_SETTINGS="$tmp/settings.ini" php -r '
    require $argv[1] . "/lib/bootstrap.php";
    $s = Kurivo\Settings::load();
    $w = new Kurivo\Webmail(Kurivo\Store::open($s), $s, null);
    for ($i = 1; $i <= (int) $argv[2]; $i++) { $w->handle(["from" => "PC$i"], "127.0.0.1", time()); }
  ' "$server" "$phones"

  mail_port=$(start_server "$server/public" "$server/router.php" "$tmp/mail.log")
  url="http://127.0.0.1:$mail_port/webmail/webmail.php"
  php -r 'echo file_get_contents($argv[1], false, stream_context_create(["http" => ["method" => "POST",
      "header" => "Content-Type: application/x-www-form-urlencoded", "content" => "from=PC1&to=&subject=&body=&ack="]]));' \
      "$url" >"$tmp/static/answer.html"
  bytes=$(stat -c %s "$tmp/static/answer.html")
  static_port=$(start_server "$tmp/static" "" "$tmp/static.log")

  mail_rates=(); static_rates=()
  for _ in $(seq "$runs"); do
    mail_rates+=("$(rate "$url" "$phones" "$here/poll.lua")")
    static_rates+=("$(rate "http://127.0.0.1:$static_port/answer.html" "$phones")")
  done
  m=$(printf '%s\n' "${mail_rates[@]}" | median)
  s=$(printf '%s\n' "${static_rates[@]}" | median)
  printf '%-8s %12s %16.0f %16.0f %7.0f%%\n' "$phones" "$bytes" "$m" "$s" "$(awk -v a="$m" -v b="$s" 'BEGIN{print 100*a/b}')"

  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  pids=()
done
echo "(a class of 40 phones polls about twice a second in all)"
