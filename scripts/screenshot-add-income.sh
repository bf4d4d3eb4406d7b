#!/usr/bin/env bash
# Saves a picture of the income and expense entry in its transfer form (存取款/转帐: the
# accounts labelled 转入/转出, the category tree disabled) on a small fixture.
#
#   scripts/screenshot-add-income.sh [build-dir] [folder]
#
# Needs a built test_finance, xvfb-run and a CJK font (fonts-noto-cjk).
set -euo pipefail

build_dir=${1:-build}
out=$(realpath -m "${2:-shots}")
mkdir -p "$out"
"$(dirname "$0")/xvfb-test.sh" "$build_dir" test_finance "--gtest_also_run_disabled_tests --gtest_filter=AddIncomeDlgTest.DISABLED_*" \
    "$out/add-income-transfer.png" -- VENDARON_SHOTS="$out"
echo "$out"
