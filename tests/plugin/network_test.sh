#!/bin/sh
# network_test.exe with every server of the replicated pair up, then once more for the case
# that needs the provider stopped, which this script stops.
#   network_test.sh BIN_DIR PROVIDER_PIDFILE
set -u
bin=$1 provider_pid=$2
here=$(dirname "$0")
run="$here/../../scripts/wine-run.sh"
"$run" "$bin/network_test.exe" || exit 1
"$here/../../scripts/pid-stop.sh" "$provider_pid"
CORVANE_PROVIDER_STOPPED=1 "$run" "$bin/network_test.exe" --gtest_filter='*ProviderStopped*'
