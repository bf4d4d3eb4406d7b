#!/usr/bin/env bash
# Saves pictures of the cost screen on the cost tests' small fixture: 成本核算 after 计算, and
# 产品构成 after a part was chosen.
#
#   scripts/screenshot-cost.sh [build-dir] [folder]
#
# Needs a built test_workshop, xvfb-run and a CJK font (fonts-noto-cjk).
set -euo pipefail

build_dir=${1:-build}
out=$(realpath -m "${2:-shots}")
mkdir -p "$out"
"$(dirname "$0")/xvfb-test.sh" "$build_dir" test_workshop \
    "--vendaron-engine=sqlite --gtest_filter=CostScreenTest.ComputeListsTheBatchAndPrintsThePurchaseList" \
    "$out/cost-accounting.png" -- VENDARON_KEEP_PNG="$out/cost-accounting.png"
"$(dirname "$0")/xvfb-test.sh" "$build_dir" test_workshop \
    "--vendaron-engine=sqlite --gtest_filter=CostScreenTest.APartChosenInCompositionModeRecordsTheProduct" \
    "$out/product-composition.png" -- VENDARON_KEEP_PNG="$out/product-composition.png"
echo "$out"
