#!/bin/sh
# Picks the loopback ports of one test run at fixture time and writes them, as shell
# assignments, to PORTSFILE, which wine-run.sh and the fixtures read: the main slapd's, the one
# that refuses anonymous binds, one where nothing listens, two for the tests' relays, the
# replicated pair's, the TLS server's StartTLS and LDAPS ports, and the generated directory's.
#   ports-pick.sh PORTSFILE
set -eu
file=$1
mkdir -p "$(dirname "$file")"
names="LDAP NOANON CLOSED RELAY RELAY2 PROVIDER CONSUMER TLS LDAPS GENERATED"
set -- $(bash "$(dirname "$0")/../../scripts/free-ports.sh" 10)
: >"$file.tmp"
for name in $names; do
    echo "CORVANE_${name}_PORT=$1" >>"$file.tmp"
    shift
done
mv "$file.tmp" "$file"
