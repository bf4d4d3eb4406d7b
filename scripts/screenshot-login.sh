#!/bin/sh
# Starts the program under a virtual X server with a fresh home folder, saves a picture
# of the login box and prints the picture's path.
#   scripts/screenshot-login.sh [output.png]
# BUILD_DIR names the build folder (default: build beside this script's folder).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
program=$build/src/vendaron
if [ ! -x "$program" ]; then
    echo "program not built: $program (set BUILD_DIR)" >&2
    exit 1
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
out=${1:-$(mktemp -d)/login.png}
rm -f "$out"
VENDARON_SCREENSHOT=$out LANG=zh_CN.UTF-8 xvfb-run -a -s "-screen 0 1280x800x24" \
    "$program" --home "$home" >/dev/null 2>&1 || true
if [ ! -s "$out" ]; then
    echo "no picture was made" >&2
    exit 1
fi
echo "$out"
