#!/usr/bin/env bash
# Installs what is missing, builds and starts Vendaron.
# Arguments are passed to the program (for example: --home DIR).
# VENDARON_JOBS=N builds with N jobs (default: the number of processors).
# VENDARON_EDITION=production builds the production edition (default: trading).
# UNITY=1 compiles the sources of a folder in batches (a first build in about half the time).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
GEN=()
command -v ninja >/dev/null && GEN=(-G Ninja)
[ -f build/CMakeCache.txt ] && GEN=()
UNITY_OPT=OFF
[ "${UNITY:-0}" = "1" ] && UNITY_OPT=ON
cmake -S . -B build "${GEN[@]}" -DVENDARON_UNITY_BUILD="$UNITY_OPT" -DVENDARON_EDITION="${VENDARON_EDITION:-trading}" >/dev/null
cmake --build build -j"${VENDARON_JOBS:-$(nproc)}" --target vendaron
exec build/src/vendaron "$@"
