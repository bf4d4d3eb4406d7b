#!/usr/bin/env bash
# Runs under a virtual X server the screen tests of the order line's process diagram (订单查询
# and 生产单查询 in the whole program) and of the workshop's 查找 (the line found shown and
# highlighted), and saves their pictures.
#
#   scripts/screenshot-line-diagram.sh [build-dir] [folder]
#
# Needs a built test_app and test_workshop, xvfb-run and a CJK font (fonts-noto-cjk).
set -euo pipefail

build_dir=${1:-build}
out=$(realpath -m "${2:-shots}")
mkdir -p "$out"
"$(dirname "$0")/xvfb-test.sh" "$build_dir" test_app \
    "--vendaron-engine=sqlite --gtest_filter=ProcessDiagramScreens.*" \
    "$out/order-line-diagram.png" "$out/plan-diagram.png" -- VENDARON_SHOTS_DIR="$out"
"$(dirname "$0")/xvfb-test.sh" "$build_dir" test_workshop \
    "--vendaron-engine=sqlite --gtest_filter=WorkshopCommandTest.FindMovesDownWithoutWrappingAndShowsTheLineFound" \
    "$out/workshop-find.png" -- VENDARON_KEEP_PNG="$out/workshop-find.png"
echo "$out"
