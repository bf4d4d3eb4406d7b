#!/usr/bin/env bash
# Opens the attendance table, 员工信息 and 订单查询 in real windows on a virtual X server,
# where the grid takes the keyboard focus at opening, checks that no screen acts on a row
# before the operator enters one (GridOpeningTest of test_app) and keeps a picture of each.
#
#   scripts/screenshot-grid-opening.sh [build-dir] [folder]
#
# Needs a built test_app, xvfb-run and a CJK font (fonts-noto-cjk).
set -euo pipefail

build_dir=${1:-build}
out=$(realpath -m "${2:-shots}")
mkdir -p "$out"
"$(dirname "$0")/xvfb-test.sh" "$build_dir" test_app \
    "--vendaron-engine=sqlite --gtest_filter=GridOpeningTest.*" \
    "$out/grid-opening-attendance.png" "$out/grid-opening-employees.png" "$out/grid-opening-orders.png" \
    -- VENDARON_SHOTS_DIR="$out"
echo "$out"
