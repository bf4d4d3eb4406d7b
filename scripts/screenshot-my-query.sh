#!/usr/bin/env bash
# Saves a picture of the free query screen 我的查询 on its small fixture (three fixed
# assets, the stored query of "我的查询.txt").
#
#   scripts/screenshot-my-query.sh [build-dir] [folder]
#
# Needs a built test_admin, xvfb-run and a CJK font (fonts-noto-cjk).
set -euo pipefail

build_dir=${1:-build}
out=$(realpath -m "${2:-shots}")
test_admin="$build_dir/tests/test_admin"
if [ ! -x "$test_admin" ]; then
  echo "test_admin not found in $build_dir (build it first)" >&2
  exit 1
fi
mkdir -p "$out"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

env HOME="$home" XDG_DATA_HOME="$home/share" XDG_RUNTIME_DIR="$home/run" \
    QT_QPA_PLATFORM=xcb VENDARON_KEEP_PNG="$out/my-query.png" \
    xvfb-run -a -s "-screen 0 1280x800x24" \
    "$test_admin" --vendaron-engine=sqlite --gtest_filter='MyQueryDlgTest.OpensTheStoredQuery*'

[ -s "$out/my-query.png" ] || { echo "no picture my-query.png" >&2; exit 1; }
echo "$out"
