#!/bin/sh
# network_test.exe with every server of the run's replicated pair up, then once more for the case
# that needs the provider stopped, on a pair of this script's own: the run's pair stays up, so
# the test can run again in the same run.
#   network_test.sh BIN_DIR WORKDIR LDIF
set -u
bin=$1 workdir=$2 ldif=$3
here=$(dirname "$0")
scripts=$here/../../scripts
run="$scripts/wine-run.sh"
: "${CORVANE_PORTS_FILE:?the ports fixture did not run}"

"$run" "$bin/network_test.exe" || exit 1

stop_pair() {
    "$scripts/pid-stop.sh" "$workdir/consumer/slapd.pid"
    "$scripts/pid-stop.sh" "$workdir/provider/slapd.pid"
}
# What a run that was cut short left behind (pid-stop.sh ends it only if it is still the one).
stop_pair
trap 'status=$?; stop_pair; exit $status' EXIT
trap 'exit 1' INT TERM
mkdir -p "$workdir"

# Two free ports that are none of the run's: those of the closed and dropping hosts, and of the
# relays, must stay free even while nothing listens there.
ports=""
i=0
while [ -z "$ports" ] && [ $i -lt 20 ]; do
    candidates=$(bash "$scripts/free-ports.sh" 2) || exit 1
    ports=$candidates
    for port in $candidates; do
        ! grep -q "=$port\$" "$CORVANE_PORTS_FILE" || ports=""
    done
    i=$((i + 1))
done
[ -n "$ports" ] || { echo "network_test: no two free ports outside the run's" >&2; exit 1; }
set -- $ports
# The run's ports but the pair's, for pair-fixture.sh and for wine-run.sh.
pair_ports=$workdir/ports.env
{
    grep -v '^CORVANE_\(PROVIDER\|CONSUMER\)_PORT=' "$CORVANE_PORTS_FILE"
    echo "CORVANE_PROVIDER_PORT=$1"
    echo "CORVANE_CONSUMER_PORT=$2"
} >"$pair_ports"
export CORVANE_PORTS_FILE="$pair_ports"

"$here/../env/pair-fixture.sh" provider "$workdir/provider" "$ldif" || exit 1
"$here/../env/pair-fixture.sh" consumer "$workdir/consumer" "$ldif" || exit 1
"$scripts/pid-stop.sh" "$workdir/provider/slapd.pid"
CORVANE_PROVIDER_STOPPED=1 "$run" "$bin/network_test.exe" --gtest_filter='*ProviderStopped*'
