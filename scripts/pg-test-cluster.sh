#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the tests: a temporary data folder, reached only
# through a Unix socket in that folder, trusted for local connections, run as the
# `postgres` user (the server refuses to run as root).
#
#   scripts/pg-test-cluster.sh start   # prints the environment to export (PGHOST, PGPORT, PGUSER)
#   scripts/pg-test-cluster.sh stop    # stops the cluster and removes its folder
#   scripts/pg-test-cluster.sh env     # prints the environment of a running cluster
#
# The folder is $VENDARON_PG_DIR (default: a fixed path per checkout, in memory under
# /dev/shm where the machine has it, else under /tmp: the tests make and drop a database
# for nearly every test, and a disk shared with busy builds makes each of those slow).
set -euo pipefail

HERE="$(cd "$(dirname "$0")/.." && pwd)"
TMP=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && TMP=/dev/shm
DIR="${VENDARON_PG_DIR:-$TMP/vendaron-pg-$(printf '%s' "$HERE" | cksum | cut -d' ' -f1)}"
PORT="${VENDARON_PG_PORT:-5439}"

bindir() {
  local b
  for b in /usr/lib/postgresql/*/bin; do
    [ -x "$b/pg_ctl" ] && { echo "$b"; return; }
  done
  command -v pg_ctl >/dev/null && { dirname "$(command -v pg_ctl)"; return; }
  echo "PostgreSQL server programs not found (install the 'postgresql' package)" >&2
  exit 1
}

as_pg() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

print_env() {
  echo "export PGHOST='$DIR/socket' PGPORT='$PORT' PGUSER='postgres' PGDATABASE='postgres' VENDARON_PG_DIR='$DIR'"
}

case "${1:-}" in
start)
  BIN="$(bindir)"
  if [ -f "$DIR/data/postmaster.pid" ] && as_pg "$BIN/pg_ctl" -D "$DIR/data" status >/dev/null 2>&1; then
    print_env
    exit 0
  fi
  rm -rf "$DIR"
  mkdir -p "$DIR/socket"
  [ "$(id -u)" -eq 0 ] && chown -R postgres: "$DIR"
  as_pg "$BIN/initdb" -D "$DIR/data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 >"$DIR/initdb.log" 2>&1 \
    || { cat "$DIR/initdb.log" >&2; exit 1; }
  cat >>"$DIR/data/postgresql.conf" <<CONF
listen_addresses = ''
unix_socket_directories = '$DIR/socket'
port = $PORT
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 200
shared_buffers = 64MB
CONF
  as_pg "$BIN/pg_ctl" -D "$DIR/data" -l "$DIR/server.log" -w -t 60 start >/dev/null \
    || { cat "$DIR/server.log" >&2; exit 1; }
  print_env
  ;;
stop)
  if [ -d "$DIR/data" ]; then
    BIN="$(bindir)"
    as_pg "$BIN/pg_ctl" -D "$DIR/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$DIR"
  ;;
env)
  print_env
  ;;
*)
  echo "usage: $0 start|stop|env" >&2
  exit 2
  ;;
esac
