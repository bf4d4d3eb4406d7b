#!/usr/bin/env bash
# Saves a picture of the production plan screen (rows painted by their materials, process
# names as column titles) on a fixture plan in a temporary home folder.
#
#   scripts/screenshot-production-plan.sh [build-dir] [picture.png]
#
# Needs a built test_production, xvfb-run and a CJK font (fonts-noto-cjk).
set -euo pipefail

build_dir=${1:-build}
out=$(realpath -m "${2:-production-plan.png}")
"$(dirname "$0")/xvfb-test.sh" "$build_dir" test_production "--gtest_also_run_disabled_tests --gtest_filter=ProductionPlanPicture.*" \
    "$out" -- VENDARON_SCREENSHOT="$out"
echo "$out"
