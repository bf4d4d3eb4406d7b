#!/usr/bin/env bash
# Saves pictures of the network settings box, the company information dialog, the about
# box and the chat window on a small fixture in a temporary home folder.
#
#   scripts/screenshot-periphery.sh [build-dir] [folder]
#
# Needs a built test_app, xvfb-run and a CJK font (fonts-noto-cjk).
set -euo pipefail

build_dir=${1:-build}
out=$(realpath -m "${2:-shots}")
mkdir -p "$out"
"$(dirname "$0")/xvfb-test.sh" "$build_dir" test_app "--gtest_also_run_disabled_tests --gtest_filter=PeripheryDlgTest.DISABLED_*" \
    "$out/network-setup.png" "$out/company-info.png" "$out/about.png" "$out/chat.png" -- VENDARON_SHOTS="$out"
echo "$out"
