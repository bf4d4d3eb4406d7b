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
"$(dirname "$0")/xvfb-test.sh" "$build_dir" test_finance "--gtest_also_run_disabled_tests --gtest_filter=TodayAccountsPicture.*" \
    "$out" -- VENDARON_SCREENSHOT="$out"
echo "$out"
