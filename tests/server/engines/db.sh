# Throw-away database servers for the class server's tests and benchmark,
# from Debian's packages: each lives in a temporary folder, listens only on a
# socket in that folder (no network port), and is stopped by db_stop.
#
#   . tests/server/engines/db.sh
#   db_start pgsql|mysql|sqlite   exports KURIVO_TEST_DSN, KURIVO_TEST_DB_USER,
#                                 KURIVO_TEST_DB_PASSWORD (DSN without dbname)
#   db_stop
#
# A server that does not come up is an error (return 1), never a skip.
# As root the servers run as the packages' own users (postgres, mysql):
# PostgreSQL refuses to run as root.

PG_BIN=${PG_BIN:-/usr/lib/postgresql/15/bin}
_db_dir=
_db_kind=
_db_pid=

_db_as() { # user command... : run as the package's user when we are root
  local user=$1; shift
  # From /: the package's user may not enter the folder we are in (a 0700 home).
  if [ "$(id -u)" -eq 0 ]; then setpriv --reuid="$user" --regid="$user" --init-groups -- env -C / "$@"; else "$@"; fi
}

_db_fail() {
  echo "db.sh: $*" >&2
  local f
  for f in "$_db_dir"/*.log; do [ -f "$f" ] && { echo "--- $f" >&2; tail -n 40 "$f" >&2; }; done
  db_stop
  return 1
}

db_start() {
  _db_kind=$1
  _db_priv=()
  export KURIVO_TEST_DB_USER='' KURIVO_TEST_DB_PASSWORD=''
  case "$_db_kind" in
    sqlite)
      export KURIVO_TEST_DSN=''
      return 0 ;;
    pgsql|mysql) ;;
    *) echo "db.sh: unknown database '$_db_kind' (sqlite, pgsql, mysql)" >&2; return 2 ;;
  esac
  _db_dir=$(mktemp -d "${TMPDIR:-/tmp}/kurivo-$_db_kind.XXXXXX") || return 1
  chmod 0755 "$_db_dir"
  if [ "$_db_kind" = pgsql ]; then
    local user=postgres
    # The server is started directly (not through a function), so that $! is its own pid.
    [ "$(id -u)" -eq 0 ] && { chown "$user" "$_db_dir"; _db_priv=(setpriv --reuid=$user --regid=$user --init-groups -- env -C /); }
    [ -x "$PG_BIN/initdb" ] || { _db_fail "no $PG_BIN/initdb (apt-get install postgresql-15)"; return 1; }
    _db_as $user "$PG_BIN/initdb" -D "$_db_dir/data" -U kurivo --auth=trust -E UTF8 --locale=C.UTF-8 \
      >"$_db_dir/initdb.log" 2>&1 || { _db_fail "initdb failed"; return 1; }
    # No TCP port at all; the socket lies in the temporary folder. fsync off:
    # a throw-away instance, and the tests make many small databases.
    ${_db_priv[@]+"${_db_priv[@]}"} "$PG_BIN/postgres" -D "$_db_dir/data" -k "$_db_dir" -c listen_addresses='' \
      -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200 \
      >"$_db_dir/server.log" 2>&1 &
    _db_pid=$!
    local i
    for i in $(seq 200); do
      "$PG_BIN/pg_isready" -q -h "$_db_dir" -U kurivo -d postgres && break
      kill -0 "$_db_pid" 2>/dev/null || { _db_fail "postgres exited"; return 1; }
      sleep 0.1
    done
    "$PG_BIN/pg_isready" -q -h "$_db_dir" -U kurivo -d postgres || { _db_fail "postgres did not start"; return 1; }
    export KURIVO_TEST_DSN="pgsql:host=$_db_dir" KURIVO_TEST_DB_USER=kurivo
  else
    local user=mysql
    [ "$(id -u)" -eq 0 ] && chown "$user" "$_db_dir"
    command -v mariadb-install-db >/dev/null || { _db_fail "no mariadb-install-db (apt-get install mariadb-server)"; return 1; }
    # Its own temporary folder too: bootstraps running side by side (CTest -j)
    # clash over temporary tables in a shared /tmp.
    mkdir "$_db_dir/tmp"
    [ "$(id -u)" -eq 0 ] && chown "$user" "$_db_dir/tmp"
    local opts=(--no-defaults --datadir="$_db_dir/data" --tmpdir="$_db_dir/tmp" --socket="$_db_dir/mysqld.sock" --skip-networking
                --pid-file="$_db_dir/mysqld.pid" --log-error="$_db_dir/server.log" --innodb-flush-log-at-trx-commit=0
                --innodb-buffer-pool-size=64M --max-connections=200)
    [ "$(id -u)" -eq 0 ] && opts+=(--user=$user)
    # As root it is run as root and told --user, as it expects.
    mariadb-install-db "${opts[@]}" --auth-root-authentication-method=normal --skip-test-db \
      >"$_db_dir/install.log" 2>&1 || { _db_fail "mariadb-install-db failed"; return 1; }
    mariadbd "${opts[@]}" >"$_db_dir/stdout.log" 2>&1 &
    _db_pid=$!
    local i
    for i in $(seq 300); do
      [ -S "$_db_dir/mysqld.sock" ] && mariadb-admin --no-defaults -S "$_db_dir/mysqld.sock" -u root ping >/dev/null 2>&1 && break
      kill -0 "$_db_pid" 2>/dev/null || { _db_fail "mariadbd exited"; return 1; }
      sleep 0.1
    done
    mariadb-admin --no-defaults -S "$_db_dir/mysqld.sock" -u root ping >/dev/null 2>&1 \
      || { _db_fail "mariadbd did not start"; return 1; }
    export KURIVO_TEST_DSN="mysql:unix_socket=$_db_dir/mysqld.sock;charset=utf8mb4" KURIVO_TEST_DB_USER=root
  fi
}

db_stop() {
  if [ -n "$_db_pid" ] && kill -0 "$_db_pid" 2>/dev/null; then
    # PostgreSQL: SIGINT is its fast shutdown (ends open sessions); MariaDB: SIGTERM.
    if [ "$_db_kind" = pgsql ]; then kill -INT "$_db_pid" 2>/dev/null || true
    else kill -TERM "$_db_pid" 2>/dev/null || true; fi
    local i
    for i in $(seq 100); do kill -0 "$_db_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$_db_pid" 2>/dev/null || true
    wait "$_db_pid" 2>/dev/null || true
  fi
  _db_pid=
  [ -n "$_db_dir" ] && rm -rf "$_db_dir"
  _db_dir=
}
