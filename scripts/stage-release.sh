#!/bin/sh
# Gathers what a release ships into STAGE_DIR: the plug-in and the programs, the samples, the
# administrators' guide as a text file with the release's version in it, the licence.
#   stage-release.sh BIN_DIR STAGE_DIR VERSION
set -eu
[ $# -eq 3 ] || { echo "usage: stage-release.sh BIN_DIR STAGE_DIR VERSION" >&2; exit 2; }
bin=$1 stage=$2 version=$3
[ -n "$version" ] || { echo "stage-release: VERSION is empty" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
# Windows line ends; a line that has its CR already keeps just that one.
crlf() { sed '/\r$/!s/$/\r/' "$@"; }
rm -rf "$stage"
mkdir -p "$stage/samples"
cp "$bin/Corvane.dll" "$bin/corvane-admin.exe" "$bin/logonhost.exe" "$bin/Ambrecote.exe" "$stage/"
# The samples and their variants for 64-bit regedit, already with Windows line ends as a rule.
for sample in "$root"/samples/*.reg "$root"/samples/wow6432node/*.reg; do
    [ -e "$sample" ] || continue # a folder without samples
    name=${sample#"$root/samples/"}
    mkdir -p "$stage/samples/$(dirname "$name")"
    crlf "$sample" >"$stage/samples/$name"
done
# The version goes in literally: sed would read \, & and the delimiter in it.
escaped=$(printf '%s\n' "$version" | sed 's/[\\&|]/\\&/g')
sed "s|@VERSION@|$escaped|g" "$root/docs/README-Corvane.md" | crlf >"$stage/README-Corvane.txt"
crlf "$root/LICENSE" >"$stage/LICENSE.txt"
