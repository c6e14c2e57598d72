#!/bin/sh
# The logon benchmark: its own slapd with a generated directory (5,000 users, 1,000 groups), its
# own Wine prefix and wineserver, then logon_bench.exe for the small and the large case and the
# memory check.
#   run-bench.sh BUILD_DIR [pinned|unpinned]
# pinned (the default) puts the wineserver and the benchmark on CPU 0 and slapd on CPU 1: Wine's
# costs are round trips to the wineserver, which vary several-fold with CPU placement.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$(cd "$1" && pwd)
mode=${2:-pinned}
port=${CORVANE_BENCH_PORT:-$(bash "$root/scripts/free-ports.sh" 1)}
small_iterations=${CORVANE_BENCH_SMALL:-200}
large_iterations=${CORVANE_BENCH_LARGE:-7}
work=$build/bench-run
prefix=$build/bench-prefix
export WINEPREFIX="$prefix" WINEARCH=win32 WINEDEBUG=-all

cpus=$(nproc)
wine_cpu="" ldap_cpu=""
if [ "$mode" = pinned ]; then
    wine_cpu="taskset -c 0"
    [ "$cpus" -gt 1 ] && ldap_cpu="taskset -c 1"
fi

cleanup() {
    "$root/scripts/pid-stop.sh" "$work/slapd/slapd.pid"
    "$root/scripts/wineserver-stop.sh" "$prefix" "$work/wineserver.pid"
}
trap cleanup EXIT INT TERM

mkdir -p "$work"
echo "== generated directory: 5,000 users, 1,000 groups (bench/generate-directory.sh)"
"$here/generate-directory.sh" >"$work/directory.ldif"
$ldap_cpu "$root/scripts/slapd-start.sh" "$work/slapd" "$port" "" "$work/directory.ldif"
echo "== Wine prefix $prefix"
"$root/scripts/wine-prefix.sh" "$prefix"
$wine_cpu "$root/scripts/wineserver-start.sh" "$prefix" "$work/wineserver.pid"

echo
echo "machine: $cpus CPUs; mode: $mode$( [ "$mode" = pinned ] && echo " (wineserver and benchmark on CPU 0${ldap_cpu:+, slapd on CPU 1})")"
echo
$wine_cpu wine "$build/bin/logon_bench.exe" small "$small_iterations" "$port"
echo
$wine_cpu wine "$build/bin/logon_bench.exe" large "$large_iterations" "$port"
echo
$wine_cpu wine "$build/bin/logon_bench.exe" memory "$port"
