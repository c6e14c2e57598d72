#!/bin/sh
# Picks the loopback ports of one test run at fixture time and writes them, as shell
# assignments, to PORTSFILE, which wine-run.sh and the fixtures read.
#   ports-pick.sh PORTSFILE
set -eu
file=$1
mkdir -p "$(dirname "$file")"
set -- $(bash "$(dirname "$0")/../../scripts/free-ports.sh" 4)
cat >"$file.tmp" <<END
CORVANE_LDAP_PORT=$1
CORVANE_NOANON_PORT=$2
CORVANE_CLOSED_PORT=$3
CORVANE_RELAY_PORT=$4
END
mv "$file.tmp" "$file"
