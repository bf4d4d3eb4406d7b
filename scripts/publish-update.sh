#!/usr/bin/env bash
# Publishes a built program for the workstations of a shop: copies it into the update
# folder (VENDARON_UPDATE_DIR of the workstations, a folder every workstation reads) and
# writes the manifest beside it with the version and the SHA-256 that each workstation
# checks before it replaces its own program.
#
#   scripts/publish-update.sh PROGRAM UPDATE-FOLDER [VERSION]
#
# The version is the one the program file itself carries (the workstations compare
# that one); a VERSION given that differs from it is refused. The program is copied under
# a temporary name and renamed, and the manifest is written last, so a workstation never
# sees a manifest for a half-copied program.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 PROGRAM UPDATE-FOLDER [VERSION]" >&2
  exit 2
fi
program=$1
folder=$2
wanted=${3:-}
[ -f "$program" ] || { echo "no program file: $program" >&2; exit 1; }
version=$(LC_ALL=C grep -a -o 'VENDARON-PROGRAM-VERSION:[0-9][0-9.]*' -- "$program" | head -n1 | cut -d: -f2 || true)
[ -n "$version" ] || { echo "$program carries no program version: not a build of this system" >&2; exit 1; }
[[ "$version" =~ ^[0-9]+(\.[0-9]+)*$ ]] || { echo "bad version: $version" >&2; exit 1; }
if [ -n "$wanted" ] && [ "$wanted" != "$version" ]; then
  echo "$program is version $version, not $wanted: the workstations compare the program's own version" >&2
  exit 1
fi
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
