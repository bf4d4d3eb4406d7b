#!/usr/bin/env bash
# Saves a picture of today's accounts (the day's lines and the year chart) on a fixture
# year of bills in a temporary home folder.
#
#   scripts/screenshot-today-accounts.sh [build-dir] [picture.png]
#
# Needs a built test_finance, xvfb-run and a CJK font (fonts-noto-cjk).
set -euo pipefail

build_dir=${1:-build}
out=$(realpath -m "${2:-today-accounts.png}")
test_app="$build_dir/tests/test_finance"
if [ ! -x "$test_app" ]; then
  echo "test_finance not found in $build_dir (build it first)" >&2
  exit 1
fi

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

env HOME="$home" XDG_DATA_HOME="$home/share" XDG_RUNTIME_DIR="$home/run" \
    QT_QPA_PLATFORM=xcb VENDARON_SCREENSHOT="$out" \
    xvfb-run -a -s "-screen 0 1280x800x24" \
    "$test_app" --gtest_also_run_disabled_tests --gtest_filter='TodayAccountsPicture.*'

if [ ! -s "$out" ]; then
  echo "no picture was written" >&2
  exit 1
fi
echo "$out"
