#!/bin/sh
# Starts the slapd of groups that list members by DN whose dynlist overlay computes each user's
# memberOf, at every depth (OpenLDAP 2.5's replacement for the memberof overlay), on the port
# that ports-pick.sh chose for it.
#   dynlist-fixture.sh WORKDIR LDIF
set -eu
: "${CORVANE_PORTS_FILE:?the ports fixture did not run}"
. "$CORVANE_PORTS_FILE"
workdir=$1 ldif=$2
# groupOfURLs is dyngroup's, which dynlist-attrset names even where no group is dynamic.
global="moduleload dynlist
include /etc/ldap/schema/dyngroup.schema"
SLAPD_DATABASE_EXTRA="overlay dynlist
dynlist-attrset groupOfURLs memberURL member+memberOf@groupOfNames*" \
    exec "$(dirname "$0")/../../scripts/slapd-start.sh" "$workdir" "$CORVANE_DYNLIST_PORT" "$global" "$ldif"
