#!/bin/sh
# Picks the loopback ports of one test run at fixture time and writes them, as shell
# assignments, to PORTSFILE, which wine-run.sh and the fixtures read: the main slapd's, the one
# that refuses anonymous binds, one where nothing listens, two for the tests' relays, the
# replicated pair's, the TLS server's StartTLS and LDAPS ports, the generated directory's, one
# for a host that drops SYNs (no other test may listen there: a dropped SYN is retried for minutes),
# the slapd whose groups list members by DN, the 389 Directory Server's plain and LDAPS ports, and
# the slapd that computes memberOf with its dynlist overlay.
#   ports-pick.sh PORTSFILE
set -eu
file=$1
mkdir -p "$(dirname "$file")"
names="LDAP NOANON CLOSED RELAY RELAY2 PROVIDER CONSUMER TLS LDAPS GENERATED DROP BIS DIRSRV DIRSRV_LDAPS DYNLIST"
set -- $names
set -- $(bash "$(dirname "$0")/../../scripts/free-ports.sh" $#)
: >"$file.tmp"
for name in $names; do
    echo "CORVANE_${name}_PORT=$1" >>"$file.tmp"
    shift
done
mv "$file.tmp" "$file"
