#!/usr/bin/env bash
# Runs picture-taking tests of one test program on a virtual X server, in a temporary home
# folder, and checks that every named picture was written. Used by the screenshot-*.sh
# scripts:
#
#   scripts/xvfb-test.sh BUILD_DIR PROGRAM GTEST_ARGS PICTURE... -- VAR=value...
#
# GTEST_ARGS is one word list (e.g. "--gtest_also_run_disabled_tests --gtest_filter=X.*");
# the VAR=value settings after "--" go into the test's environment.
set -euo pipefail

build_dir=$1
program=$2
read -r -a args <<<"$3"
shift 3
pictures=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  pictures+=("$1")
  shift
done
[ $# -gt 0 ] && shift
binary="$build_dir/tests/$program"
if [ ! -x "$binary" ]; then
  echo "$program not found in $build_dir (build it first)" >&2
  exit 1
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
env HOME="$home" XDG_DATA_HOME="$home/share" XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=xcb "$@" \
    xvfb-run -a -s "-screen 0 1280x800x24" "$binary" "${args[@]}"
for p in "${pictures[@]}"; do
  [ -s "$p" ] || { echo "no picture $p" >&2; exit 1; }
done
