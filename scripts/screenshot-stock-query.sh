#!/usr/bin/env bash
# Saves pictures of the movement query 出入库查询 opened on all movements of a generated set
# (2,000 movements of this year over five products and two warehouses): the list as it
# opens, with the totals and the monthly chart under it, and after a jump to the middle of
# the list (its rows read when shown).
#
#   scripts/screenshot-stock-query.sh [build-dir] [folder]
#
# Needs a built test_stock, xvfb-run and a CJK font (fonts-noto-cjk).
set -euo pipefail

build_dir=${1:-build}
out=$(realpath -m "${2:-shots}")
mkdir -p "$out"
"$(dirname "$0")/xvfb-test.sh" "$build_dir" test_stock \
    "--vendaron-engine=sqlite --gtest_also_run_disabled_tests --gtest_filter=StockQueryScreenTest.DISABLED_SavesPicturesOfAllMovements" \
    "$out/stock-query-all.png" "$out/stock-query-all-middle.png" -- VENDARON_SHOTS="$out"
echo "$out"
