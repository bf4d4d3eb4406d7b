#!/usr/bin/env bash
# Saves pictures of the workshop screen 派工 (an order line and a process chosen, one job
# dispatched) and of the process wage screen 工序-工资 on the workshop tests' small fixture.
#
#   scripts/screenshot-workshop.sh [build-dir] [folder]
#
# Needs a built test_workshop, xvfb-run and a CJK font (fonts-noto-cjk).
set -euo pipefail

build_dir=${1:-build}
out=$(realpath -m "${2:-shots}")
mkdir -p "$out"
"$(dirname "$0")/xvfb-test.sh" "$build_dir" test_workshop \
    "--vendaron-engine=sqlite --gtest_filter=WorkshopScreenTest.DispatchOnALineAndAProcessThenSave" \
    "$out/workshop-dispatch.png" -- VENDARON_KEEP_PNG="$out/workshop-dispatch.png"
"$(dirname "$0")/xvfb-test.sh" "$build_dir" test_workshop \
    "--vendaron-engine=sqlite --gtest_filter=WorkshopScreenTest.WageScreenOnOneProductAndItsCostFile" \
    "$out/process-wage.png" -- VENDARON_KEEP_PNG="$out/process-wage.png"
echo "$out"
