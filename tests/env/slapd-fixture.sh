#!/bin/sh
# Starts one of the tests' slapd servers on the port that ports-pick.sh chose for it.
#   slapd-fixture.sh WORKDIR PORT_VARIABLE EXTRA_DIRECTIVE|- LDIF [LDIF ...]
# ("-" for no extra directive: CMake drops empty arguments.)
set -eu
: "${CORVANE_PORTS_FILE:?the ports fixture did not run}"
. "$CORVANE_PORTS_FILE"
workdir=$1 variable=$2 extra=$3
shift 3
[ "$extra" = - ] && extra=""
eval "port=\$$variable"
exec "$(dirname "$0")/../../scripts/slapd-start.sh" "$workdir" "$port" "$extra" "$@"
