#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the tests: a temporary data folder, reached only
# through a Unix socket in that folder, trusted for local connections, run as the
# `postgres` user (the server refuses to run as root).
#
# The tests log in as the program's role made as the README makes it: `vendaron`, which may
# create databases and roles and is no superuser (PGUSER). The superuser `postgres` sets the
# cluster up, and is named apart (VENDARON_PG_ADMIN_USER) for the few test helpers that need
# what only a superuser may do.
#
#   scripts/pg-test-cluster.sh start   # prints the environment to export (PGHOST, PGPORT, PGUSER …)
#   scripts/pg-test-cluster.sh stop    # stops the cluster and removes its folder
#   scripts/pg-test-cluster.sh env     # prints the environment of a running cluster
#   scripts/pg-test-cluster.sh status  # exits 0 when the cluster runs, 1 when it does not
#
# The folder is $VENDARON_PG_DIR (default: a fixed path per checkout, in memory under
# /dev/shm where the machine has it, else under /tmp: the tests make and drop a database
# for nearly every test, and a disk shared with busy builds makes each of those slow).
#
# VENDARON_PG_DURABLE=1 makes a second cluster for the benchmarks' server figures: on disk
# (under /var/tmp), with the server's own durability (fsync and synchronous commit on), on
# port 5440 by default; start, stop and env then act on that cluster.
#   VENDARON_PG_DURABLE=1 scripts/pg-test-cluster.sh start
set -euo pipefail

HERE="$(cd "$(dirname "$0")/.." && pwd)"
TMP=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && TMP=/dev/shm
DURABLE="${VENDARON_PG_DURABLE:-0}"
SUFFIX=""
DEFAULT_PORT=5439
if [ "$DURABLE" = "1" ]; then
  TMP=/var/tmp
  SUFFIX="-durable"
  DEFAULT_PORT=5440
fi
DIR="${VENDARON_PG_DIR:-$TMP/vendaron-pg$SUFFIX-$(printf '%s' "$HERE" | cksum | cut -d' ' -f1)}"
PORT="${VENDARON_PG_PORT:-$DEFAULT_PORT}"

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

PROGRAM_ROLE=vendaron
ADMIN_ROLE=postgres

print_env() {
  echo "export PGHOST='$DIR/socket' PGPORT='$PORT' PGUSER='$PROGRAM_ROLE' PGDATABASE='postgres'" \
       "VENDARON_PG_ADMIN_USER='$ADMIN_ROLE' VENDARON_PG_DIR='$DIR'"
}

# Whether the running cluster has the program's role (a cluster an older version of this
# script started has not: its databases belong to the superuser).
has_program_role() {
  [ "$(as_pg "$1/psql" -h "$DIR/socket" -p "$PORT" -U "$ADMIN_ROLE" -d postgres -XtAc \
        "SELECT 1 FROM pg_roles WHERE rolname = '$PROGRAM_ROLE'" 2>/dev/null)" = "1" ]
}

case "${1:-}" in
start)
  BIN="$(bindir)"
  if [ -f "$DIR/data/postmaster.pid" ] && as_pg "$BIN/pg_ctl" -D "$DIR/data" status >/dev/null 2>&1; then
    if has_program_role "$BIN"; then
      print_env
      exit 0
    fi
    as_pg "$BIN/pg_ctl" -D "$DIR/data" -m immediate -w stop >/dev/null 2>&1 || true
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
max_connections = 200
shared_buffers = 64MB
CONF
  if [ "$DURABLE" = "1" ]; then
    # the server's own durability: every commit reaches the disk
    cat >>"$DIR/data/postgresql.conf" <<CONF
fsync = on
synchronous_commit = on
full_page_writes = on
shared_buffers = 256MB
max_wal_size = 4GB
CONF
  else
    cat >>"$DIR/data/postgresql.conf" <<CONF
fsync = off
synchronous_commit = off
full_page_writes = off
CONF
  fi
  as_pg "$BIN/pg_ctl" -D "$DIR/data" -l "$DIR/server.log" -w -t 60 start >/dev/null \
    || { cat "$DIR/server.log" >&2; exit 1; }
  # the program's role, as the README has the server's administrator make it
  as_pg "$BIN/psql" -h "$DIR/socket" -p "$PORT" -U "$ADMIN_ROLE" -d postgres -Xq -v ON_ERROR_STOP=1 \
    -c "CREATE ROLE $PROGRAM_ROLE LOGIN CREATEDB CREATEROLE NOSUPERUSER" >/dev/null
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
status)
  BIN="$(bindir)"
  [ -f "$DIR/data/postmaster.pid" ] && as_pg "$BIN/pg_ctl" -D "$DIR/data" status >/dev/null 2>&1 \
    && has_program_role "$BIN"
  ;;
*)
  echo "usage: $0 start|stop|env|status" >&2
  exit 2
  ;;
esac
