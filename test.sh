#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through ctest.
# TEST_PROGRAMS="test_db test_stock" builds and runs only those test programs.
# SANITIZE=1 is the sanitizer pass: after (or instead of) the plain run it links the test
#   programs of the data layer, the services, the save layer and the business folders that
#   save (test_db, test_core, test_save, test_stock, test_purchasing, test_sales,
#   test_settlement, test_finance, test_production, test_workshop, test_staff, test_admin;
#   or those of TEST_PROGRAMS) once more with the data layer and the save layer compiled under
#   AddressSanitizer and UBSan, and LeakSanitizer over the whole program, and runs them on
#   both engines: a few dozen compiles and some links on top of the ordinary build.
# SANITIZE=full builds everything under AddressSanitizer, LeakSanitizer and UBSan into
#   build-asan/ (a second whole build: long) and runs the tests there.
# BENCH=1 also builds the benchmark programs (bench/; not run here): BENCH=1 ./test.sh
# DEBUG_INFO=1 keeps debug information in the programs (left out by default: it doubles
# the size of the test programs and slows the build).
# UNITY=1 compiles the sources of a folder in batches (the unity build: a clean build in
#   about half the compiling; CI and a first build). Left off for everyday work, where a
#   changed file then recompiles alone.
# VENDARON_EDITION=production builds and tests the production edition (default: trading).
# VENDARON_JOBS=N builds with N jobs and runs 2N test processes at once (default: the
# number of processors).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh

SANITIZE="${SANITIZE:-0}"
BUILD=build
EXTRA=()
case "$SANITIZE" in
0) EXTRA=(-DVENDARON_SANITIZE_PASS=OFF) ;;
1)
  SANITIZED="test_db test_core test_save test_stock test_purchasing test_sales test_settlement test_finance test_production test_workshop test_staff test_admin"
  [ -n "${TEST_PROGRAMS:-}" ] && SANITIZED="$TEST_PROGRAMS"
  EXTRA=(-DVENDARON_SANITIZE_PASS=ON "-DVENDARON_SANITIZE_PROGRAMS=${SANITIZED// /;}")
  ;;
full)
  BUILD=build-asan
  EXTRA=(-DCMAKE_BUILD_TYPE=Debug -DVENDARON_SANITIZE=ON)
  ;;
*) echo "SANITIZE=$SANITIZE: use 1 (the sanitizer pass) or full" >&2; exit 2 ;;
esac
GEN=()
command -v ninja >/dev/null && GEN=(-G Ninja)
[ -f "$BUILD/CMakeCache.txt" ] && GEN=()
BENCH_OPT=OFF
[ "${BENCH:-0}" = "1" ] && BENCH_OPT=ON
DEBUG_OPT=OFF
[ "${DEBUG_INFO:-0}" = "1" ] && DEBUG_OPT=ON
UNITY_OPT=OFF
[ "${UNITY:-0}" = "1" ] && UNITY_OPT=ON
cmake -S . -B "$BUILD" "${GEN[@]}" "${EXTRA[@]}" -DVENDARON_BENCH="$BENCH_OPT" -DVENDARON_DEBUG_INFO="$DEBUG_OPT" \
  -DVENDARON_UNITY_BUILD="$UNITY_OPT" -DVENDARON_EDITION="${VENDARON_EDITION:-trading}" >/dev/null
TARGETS=()
LABELS=(-LE '^sanitize$')
if [ "$SANITIZE" = "1" ]; then
  read -r -a PROGRAMS <<<"$SANITIZED"
  TWINS=("${PROGRAMS[@]/%/_sanitize}")
  TARGETS=(--target "${TWINS[@]}")
  LABELS=(-L "^($(IFS='|'; echo "${TWINS[*]}"))\$")
elif [ -n "${TEST_PROGRAMS:-}" ]; then
  read -r -a PROGRAMS <<<"$TEST_PROGRAMS"
  TARGETS=(--target "${PROGRAMS[@]}")
  LABELS=(-L "^($(IFS='|'; echo "${PROGRAMS[*]}"))\$")
fi
JOBS="${VENDARON_JOBS:-$(nproc)}"
cmake --build "$BUILD" -j"$JOBS" "${TARGETS[@]}"
export QT_QPA_PLATFORM=offscreen
# Every test that uses a database runs on SQLite and on PostgreSQL: a throw-away
# cluster serves the PostgreSQL runs. A cluster this run starts is stopped at the end, also
# on failure; one that was already running (started by hand, or by another run) is left as
# it was.
HERE="$(pwd)"
if scripts/pg-test-cluster.sh status; then
  PG_ENV="$(scripts/pg-test-cluster.sh env)"
else
  PG_ENV="$(scripts/pg-test-cluster.sh start)"
  trap '"$HERE/scripts/pg-test-cluster.sh" stop' EXIT
fi
eval "$PG_ENV"
# Twice as many shards as cores: a shard spends much of its time waiting for the server
# and for its own child processes.
ctest --test-dir "$BUILD" --output-on-failure -j"$((2 * JOBS))" "${LABELS[@]}"
# Once more under a decimal-comma locale, where the C library's readers and printf take "6,5"
# for six and a half: numbers must read and print the same. To keep the time sane this
# pass runs only the SQLite runs (the server runs share every reader and writer with
# them; every test program opens a database, so that is the whole suite once), and only
# in the plain run of the whole suite.
if [ -z "${TEST_PROGRAMS:-}" ] && [ "$SANITIZE" = "0" ]; then
  LC_ALL=de_DE.UTF-8 ctest --test-dir "$BUILD" --output-on-failure -j"$((2 * JOBS))" -L '^sqlite$'
fi
