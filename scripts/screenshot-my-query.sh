#!/usr/bin/env bash
# Saves a picture of the free query screen 我的查询 on its small fixture (three fixed
# assets, the stored query of "我的查询.txt").
#
#   scripts/screenshot-my-query.sh [build-dir] [folder]
#
# Needs a built test_admin, xvfb-run and a CJK font (fonts-noto-cjk).
set -euo pipefail

build_dir=${1:-build}
out=$(realpath -m "${2:-shots}")
mkdir -p "$out"
"$(dirname "$0")/xvfb-test.sh" "$build_dir" test_admin "--vendaron-engine=sqlite --gtest_filter=MyQueryDlgTest.OpensTheStoredQuery*" \
    "$out/my-query.png" -- VENDARON_KEEP_PNG="$out/my-query.png"
echo "$out"
