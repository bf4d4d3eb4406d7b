#!/usr/bin/env bash
# Publishes a built program for the workstations of a shop, together with the query program
# built beside it (vendaron-query, which runs an operator's query on a file): copies both into
# the update folder (VENDARON_UPDATE_DIR of the workstations, a folder every workstation
# reads) and writes a manifest beside each with the version and the SHA-256 that each
# workstation checks before it replaces its own files. A workstation takes both or neither.
#
#   scripts/publish-update.sh PROGRAM UPDATE-FOLDER [VERSION]
#
# The version is the one the program files themselves carry (the workstations compare
# that one); the two must carry the same, and a VERSION given that differs from it is
# refused. Nothing is published while anything is missing or wrong. The program's manifest
# is taken away first and written last, after both programs (copied under temporary names and
# renamed) and the query program's manifest are in place, so a workstation never sees a
# manifest for a half-published pair.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 PROGRAM UPDATE-FOLDER [VERSION]" >&2
  exit 2
fi
program=$1
folder=$2
wanted=${3:-}
query="$(dirname -- "$program")/vendaron-query"

version_of() {
  LC_ALL=C grep -a -o 'VENDARON-PROGRAM-VERSION:[0-9][0-9.]*' -- "$1" | head -n1 | cut -d: -f2 || true
}

[ -f "$program" ] || { echo "no program file: $program" >&2; exit 1; }
[ -f "$query" ] || { echo "no query program beside $program: $query (built with it)" >&2; exit 1; }
version=$(version_of "$program")
[ -n "$version" ] || { echo "$program carries no program version: not a build of this system" >&2; exit 1; }
[[ "$version" =~ ^[0-9]+(\.[0-9]+)*$ ]] || { echo "bad version: $version" >&2; exit 1; }
query_version=$(version_of "$query")
if [ "$query_version" != "$version" ]; then
  echo "$query is version ${query_version:-(none)}, not $version: publish the two programs of one build" >&2
  exit 1
fi
if [ -n "$wanted" ] && [ "$wanted" != "$version" ]; then
  echo "$program is version $version, not $wanted: the workstations compare the program's own version" >&2
  exit 1
fi
mkdir -p "$folder"
name=$(basename -- "$program")
query_name=$(basename -- "$query")
rm -f -- "$folder/$name.manifest"
for file in "$query" "$program"; do
  base=$(basename -- "$file")
  cp -- "$file" "$folder/.$base.publishing"
  chmod 755 "$folder/.$base.publishing"
  mv -f -- "$folder/.$base.publishing" "$folder/$base"
done
manifest() { # FILE-NAME: writes its manifest beside it; prints its SHA-256
  local sum
  sum=$(sha256sum -- "$folder/$1" | cut -d' ' -f1)
  printf 'ProductVersion=%s\nFileVersion=%s\nSHA256=%s\n' "$version" "$version" "$sum" > "$folder/.$1.manifest.new"
  mv -f -- "$folder/.$1.manifest.new" "$folder/$1.manifest"
  echo "$sum"
}
query_sum=$(manifest "$query_name")
sum=$(manifest "$name")
echo "$folder/$name $version $sum"
echo "$folder/$query_name $version $query_sum"
