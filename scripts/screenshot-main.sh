#!/usr/bin/env bash
# Saves a picture of the main window (title, menu, toolbar, outlook bar, home view with
# folder 0's buttons, status bar) on a small fixture database in a temporary home folder.
#
#   scripts/screenshot-main.sh [build-dir] [picture.png]
#
# Needs a built test_app, xvfb-run and a CJK font (fonts-noto-cjk).
set -euo pipefail

build_dir=${1:-build}
out=$(realpath -m "${2:-main-window.png}")
"$(dirname "$0")/xvfb-test.sh" "$build_dir" test_app "--gtest_also_run_disabled_tests --gtest_filter=MainWindowScreenshot.*" \
    "$out" -- VENDARON_SCREENSHOT="$out"
echo "$out"
