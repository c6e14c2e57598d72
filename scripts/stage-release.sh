#!/bin/sh
# Gathers what a release ships into STAGE_DIR: the three programs, the samples, the README's
# administrator part as a text file, the licence.
#   stage-release.sh BIN_DIR STAGE_DIR
set -eu
bin=$1 stage=$2
root=$(cd "$(dirname "$0")/.." && pwd)
rm -rf "$stage"
mkdir -p "$stage/samples"
cp "$bin/Corvane.dll" "$bin/corvane-admin.exe" "$bin/Ambrecote.exe" "$stage/"
cp "$root"/samples/*.reg "$stage/samples/"
# From the first administrators' section to the developers' one, with Windows line ends.
sed -n '/^## For administrators: Corvane/,/^## For developers/p' "$root/README.md" | sed '$d' |
    sed 's/$/\r/' >"$stage/README-Corvane.txt"
sed 's/$/\r/' "$root/LICENSE" >"$stage/LICENSE.txt"
