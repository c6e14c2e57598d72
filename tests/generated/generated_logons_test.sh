#!/bin/sh
# The generated logons: the seed's directory into a slapd of its own, then the logons checked.
#   generated_logons_test.sh BIN_DIR WORK_DIR SEED LOGONS [KIND]
# CORVANE_GENERATED_SEED and CORVANE_GENERATED_LOGONS override SEED and LOGONS, for longer runs.
# KIND is the world's (generated_logons.cpp): rfc2307, the default, rfc2307bis or rfc2307bis-wide.
set -u
bin=$1 work=$2
seed=${CORVANE_GENERATED_SEED:-$3} logons=${CORVANE_GENERATED_LOGONS:-$4} kind=${5:-rfc2307}
root=$(dirname "$0")/../..
run="$root/scripts/wine-run.sh"
. "${CORVANE_PORTS_FILE:?run through ctest}"
mkdir -p "$work"
"$run" "$bin/generated_logons.exe" ldif "$seed" "Z:$work/directory.ldif" "$kind" || exit 1
"$root/scripts/slapd-start.sh" "$work/slapd" "$CORVANE_GENERATED_PORT" "" "$work/directory.ldif" || exit 1
status=0
"$run" "$bin/generated_logons.exe" check "$seed" "$CORVANE_GENERATED_PORT" "$logons" "$kind" || status=1
"$root/scripts/pid-stop.sh" "$work/slapd/slapd.pid"
[ $status -eq 0 ] || echo "reproduce: make soak SEED=$seed LOGONS=$logons (the $kind world among the others)"
exit $status
