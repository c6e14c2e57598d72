#!/bin/sh
# The long run of the generated logons, outside ctest (whose time limit suits the short one): each
# kind of world side by side, each with a Wine prefix, wineserver and ports of its own, so that
# they may run beside the tests and beside each other. The wide world's walks of 1,000 groups take
# seconds each under Wine: it makes a tenth of the logons (at least 2,000, or all of them when
# fewer), which is still past the warm-up that its memory check needs.
#   soak.sh BUILD_DIR SEED LOGONS
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
seed=$2 logons=$3
kinds="rfc2307 rfc2307bis rfc2307bis-wide"
wide_logons=$((logons / 10))
[ "$wide_logons" -ge 2000 ] || wide_logons=$((logons < 2000 ? logons : 2000))

# Where a kind runs: rfc2307 in the places the soak always had, the others beside them.
work_of() { case $1 in rfc2307) echo "$build/soak-run" ;; *) echo "$build/soak-run-$1" ;; esac; }
prefix_of() { case $1 in rfc2307) echo "$build/soak-prefix" ;; *) echo "$build/soak-prefix-$1" ;; esac; }

cleanup() {
    for kind in $kinds; do
        "$root/scripts/wineserver-stop.sh" "$(prefix_of "$kind")" "$(work_of "$kind")/wineserver.pid"
    done
}
trap cleanup EXIT INT TERM

# The ports of each run, picked one run after another; picked again (bounded) while two runs
# share one, since a port is free until its run listens on it.
tries=0
while :; do
    for kind in $kinds; do
        mkdir -p "$(work_of "$kind")"
        "$root/tests/env/ports-pick.sh" "$(work_of "$kind")/ports.env"
    done
    shared=$(for kind in $kinds; do cut -d= -f2 "$(work_of "$kind")/ports.env"; done | sort | uniq -d)
    [ -z "$shared" ] && break
    tries=$((tries + 1))
    [ $tries -lt 10 ] || { echo "soak: no disjoint ports after $tries tries" >&2; exit 1; }
done
for kind in $kinds; do
    "$root/scripts/wine-prefix.sh" "$(prefix_of "$kind")"
    WINEPREFIX=$(prefix_of "$kind") CORVANE_PORTS_FILE=$(work_of "$kind")/ports.env \
        "$root/scripts/wineserver-start.sh" "$(prefix_of "$kind")" "$(work_of "$kind")/wineserver.pid"
done

echo "soak: seed $seed, $logons logons of each kind, $wide_logons of the wide one ($(date -u +%H:%M:%S) UTC)"
start=$(date +%s)
for kind in $kinds; do
    n=$logons
    [ "$kind" != rfc2307bis-wide ] || n=$wide_logons
    work=$(work_of "$kind")
    rm -f "$work/status"
    # Each line marked with its kind; the status through a file, past the pipe.
    (
        export WINEPREFIX="$(prefix_of "$kind")" WINEARCH=win32 WINEDEBUG=-all CORVANE_PORTS_FILE="$work/ports.env"
        status=0
        CORVANE_GENERATED_SEED=$seed CORVANE_GENERATED_LOGONS=$n \
            "$here/generated_logons_test.sh" "$build/bin" "$work/generated" "$seed" "$n" "$kind" 2>&1 || status=$?
        echo "$status" >"$work/status"
        echo "soak: $(( $(date +%s) - start )) s"
    ) | sed -u "s/^/[$kind] /" &
done
wait
status=0
for kind in $kinds; do
    [ "$(cat "$(work_of "$kind")/status" 2>/dev/null)" = 0 ] || { echo "soak: $kind FAILED"; status=1; }
done
echo "soak: $(( $(date +%s) - start )) s in all"
exit $status
