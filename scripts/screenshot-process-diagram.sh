#!/usr/bin/env bash
# Saves a picture of the composition screen with its process diagram (查看工序图) for the firm Ostrel with current
# warehouse 002, which shows the processes of warehouse 003, on the workshop tests' fixture.
#
#   scripts/screenshot-process-diagram.sh [build-dir] [folder]
#
# Needs a built test_workshop, xvfb-run and a CJK font (fonts-noto-cjk).
set -euo pipefail

build_dir=${1:-build}
out=$(realpath -m "${2:-shots}")
mkdir -p "$out"
"$(dirname "$0")/xvfb-test.sh" "$build_dir" test_workshop \
    "--vendaron-engine=sqlite --gtest_filter=CostToolsTest.CompositionModeOpensOnTheDiagramOfTheProcessWarehouse" \
    "$out/process-diagram.png" -- VENDARON_KEEP_PNG="$out/process-diagram.png"
echo "$out"
