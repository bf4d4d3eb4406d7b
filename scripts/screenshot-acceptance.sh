#!/usr/bin/env bash
# Saves pictures of the workshop screen 验收 (a line and a process chosen, one of two records
# accepted: the accepted row and the open row in their colours) and of the work-record card
# on the workshop tests' small fixture.
#
#   scripts/screenshot-acceptance.sh [build-dir] [folder]
#
# Needs a built test_workshop, xvfb-run and a CJK font (fonts-noto-cjk).
set -euo pipefail

build_dir=${1:-build}
out=$(realpath -m "${2:-shots}")
mkdir -p "$out"
"$(dirname "$0")/xvfb-test.sh" "$build_dir" test_workshop \
    "--vendaron-engine=sqlite --gtest_filter=AcceptanceTest.TheScreenAcceptsTheSelectedRowAndKeepsItListed" \
    "$out/workshop-acceptance.png" -- VENDARON_KEEP_PNG="$out/workshop-acceptance.png"
"$(dirname "$0")/xvfb-test.sh" "$build_dir" test_workshop \
    "--vendaron-engine=sqlite --gtest_filter=WorkRecordCardTest.WageFollowsRatesAndCountsNotTheTotal" \
    "$out/work-record-card.png" -- VENDARON_KEEP_PNG="$out/work-record-card.png"
echo "$out"
