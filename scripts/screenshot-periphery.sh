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
test_app="$build_dir/tests/test_app"
if [ ! -x "$test_app" ]; then
  echo "test_app not found in $build_dir (build it first)" >&2
  exit 1
fi
mkdir -p "$out"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

env HOME="$home" XDG_DATA_HOME="$home/share" XDG_RUNTIME_DIR="$home/run" \
    QT_QPA_PLATFORM=xcb VENDARON_SHOTS="$out" \
    xvfb-run -a -s "-screen 0 1280x800x24" \
    "$test_app" --gtest_also_run_disabled_tests --gtest_filter='PeripheryDlgTest.DISABLED_*'

for f in network-setup company-info about chat; do
  [ -s "$out/$f.png" ] || { echo "no picture $f.png" >&2; exit 1; }
done
echo "$out"
