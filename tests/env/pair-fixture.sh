#!/bin/sh
# A replicated pair of slapd servers, as a directory that outgrew one server runs them: the
# provider (the syncprov overlay) on CORVANE_PROVIDER_PORT with the LDIF's entries, and the
# consumer (syncrepl, refreshAndPersist) on CORVANE_CONSUMER_PORT, which starts empty and fills
# itself from the provider. The consumer's start waits (bounded) until it holds every entry.
#   pair-fixture.sh provider|consumer WORKDIR LDIF
set -eu
: "${CORVANE_PORTS_FILE:?the ports fixture did not run}"
. "$CORVANE_PORTS_FILE"
role=$1 workdir=$2 ldif=$3
start=$(dirname "$0")/../../scripts/slapd-start.sh
suffix=$(sed -n 's/^dn: //p' "$ldif" | head -n 1)
secret=replica-test-secret # the replica's bind on loopback, for this throwaway pair only

count() { ldapsearch -x -LLL -H "ldap://127.0.0.1:$1/" -b "$suffix" dn 2>/dev/null | grep -c '^dn:' || true; }

case $role in
provider)
    SLAPD_DATABASE_EXTRA="rootpw $secret
overlay syncprov" exec "$start" "$workdir" "$CORVANE_PROVIDER_PORT" "moduleload syncprov" "$ldif"
    ;;
consumer)
    SLAPD_EMPTY=1 SLAPD_DATABASE_EXTRA="syncrepl rid=001 provider=ldap://127.0.0.1:$CORVANE_PROVIDER_PORT/
  bindmethod=simple binddn=\"cn=manager,$suffix\" credentials=$secret
  searchbase=\"$suffix\" type=refreshAndPersist retry=\"1 +\"" \
        "$start" "$workdir" "$CORVANE_CONSUMER_PORT" "" "$ldif"
    want=$(count "$CORVANE_PROVIDER_PORT")
    i=0
    while [ $i -lt 100 ]; do
        [ "$(count "$CORVANE_CONSUMER_PORT")" = "$want" ] && [ "$want" -gt 0 ] && exit 0
        i=$((i + 1))
        sleep 0.1
    done
    echo "pair-fixture: the consumer holds $(count "$CORVANE_CONSUMER_PORT") of $want entries" >&2
    exit 1
    ;;
esac
echo "usage: pair-fixture.sh provider|consumer WORKDIR LDIF" >&2
exit 2
