#!/usr/bin/env bash
# Publishes a built program for the workstations of a shop: copies it into the update
# folder (by default the server's shared folder that the workstations mount) and writes
# the manifest beside it with the version and the SHA-256 that each workstation checks
# before it replaces its own program.
#
#   scripts/publish-update.sh PROGRAM UPDATE-FOLDER [VERSION]
#
# VERSION defaults to the project version in CMakeLists.txt. The program is copied under
# a temporary name and renamed, and the manifest is written last, so a workstation never
# sees a manifest for a half-copied program.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 PROGRAM UPDATE-FOLDER [VERSION]" >&2
  exit 2
fi
program=$1
folder=$2
version=${3:-}
if [ -z "$version" ]; then
  src=$(cd "$(dirname "$0")/.." && pwd)
  version=$(sed -n 's/^project(Vendaron VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
fi
[ -f "$program" ] || { echo "no program file: $program" >&2; exit 1; }
[[ "$version" =~ ^[0-9]+(\.[0-9]+)*$ ]] || { echo "bad version: $version" >&2; exit 1; }
mkdir -p "$folder"
name=$(basename "$program")
rm -f "$folder/$name.manifest"
cp -- "$program" "$folder/.$name.publishing"
chmod 755 "$folder/.$name.publishing"
mv -f -- "$folder/.$name.publishing" "$folder/$name"
sum=$(sha256sum -- "$folder/$name" | cut -d' ' -f1)
printf 'ProductVersion=%s\nFileVersion=%s\nSHA256=%s\n' "$version" "$version" "$sum" > "$folder/.$name.manifest.new"
mv -f -- "$folder/.$name.manifest.new" "$folder/$name.manifest"
echo "$folder/$name $version $sum"
