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
test_finance="$build_dir/tests/test_finance"
if [ ! -x "$test_finance" ]; then
  echo "test_finance not found in $build_dir (build it first)" >&2
  exit 1
fi
mkdir -p "$out"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

env HOME="$home" XDG_DATA_HOME="$home/share" XDG_RUNTIME_DIR="$home/run" \
    QT_QPA_PLATFORM=xcb VENDARON_SHOTS="$out" \
    xvfb-run -a -s "-screen 0 1280x800x24" \
    "$test_finance" --gtest_also_run_disabled_tests --gtest_filter='AddIncomeDlgTest.DISABLED_*'

[ -s "$out/add-income-transfer.png" ] || { echo "no picture add-income-transfer.png" >&2; exit 1; }
echo "$out"
