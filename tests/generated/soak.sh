#!/bin/sh
# The long run of the generated logons, outside ctest (whose time limit suits the short one): a
# Wine prefix, wineserver and ports of its own, so that it may run beside the tests.
#   soak.sh BUILD_DIR SEED LOGONS
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
seed=$2 logons=$3
work=$build/soak-run
prefix=$build/soak-prefix
export WINEPREFIX="$prefix" WINEARCH=win32 WINEDEBUG=-all
export CORVANE_PORTS_FILE="$work/ports.env"

cleanup() { "$root/scripts/wineserver-stop.sh" "$prefix" "$work/wineserver.pid"; }
trap cleanup EXIT INT TERM

mkdir -p "$work"
"$root/tests/env/ports-pick.sh" "$CORVANE_PORTS_FILE"
"$root/scripts/wine-prefix.sh" "$prefix"
"$root/scripts/wineserver-start.sh" "$prefix" "$work/wineserver.pid"
echo "soak: seed $seed, $logons logons ($(date -u +%H:%M:%S) UTC)"
start=$(date +%s)
status=0
CORVANE_GENERATED_SEED=$seed CORVANE_GENERATED_LOGONS=$logons \
    "$here/generated_logons_test.sh" "$build/bin" "$work/generated" "$seed" "$logons" || status=$?
echo "soak: $(( $(date +%s) - start )) s"
exit $status
