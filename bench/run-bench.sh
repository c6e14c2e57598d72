#!/bin/sh
# The logon benchmark: its own slapd with a generated directory (5,000 users, 1,000 small groups,
# 300 groups of 3,000 members, and 331 groups that list members by DN), its own Wine prefix and
# wineserver, then logon_bench.exe for the small, the large, the big-groups and the nested case,
# the native floor (native_floor, built here with gcc and libldap) and the memory and handle check.
#   run-bench.sh BUILD_DIR [pinned|unpinned]
# pinned (the default) puts the wineserver, the benchmark and slapd each on a CPU of its own:
# when the benchmark shares a CPU with the wineserver, a request that waits for a reply stalls
# for milliseconds in a share of the cases (the wineserver polls until a scheduler tick), and
# the medians swing from run to run. With two CPUs the wineserver and the benchmark share one.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$(cd "$1" && pwd)
mode=${2:-pinned}
port=${CORVANE_BENCH_PORT:-$(bash "$root/scripts/free-ports.sh" 1)}
small_iterations=${CORVANE_BENCH_SMALL:-200}
large_iterations=${CORVANE_BENCH_LARGE:-7}
big_iterations=${CORVANE_BENCH_BIG:-20}
nested_iterations=${CORVANE_BENCH_NESTED:-20}
memory_logons=${CORVANE_BENCH_MEMORY:-5000}
work=$build/bench-run
prefix=$build/bench-prefix
export WINEPREFIX="$prefix" WINEARCH=win32 WINEDEBUG=-all

cpus=$(nproc)
server_cpu="" bench_cpu="" ldap_cpu="" placement="unpinned: wherever the scheduler puts them"
if [ "$mode" = pinned ]; then
    if [ "$cpus" -ge 3 ]; then
        server_cpu="taskset -c 0" bench_cpu="taskset -c 1" ldap_cpu="taskset -c 2"
        placement="pinned: wineserver on CPU 0, benchmark on CPU 1, slapd on CPU 2"
    elif [ "$cpus" -eq 2 ]; then
        server_cpu="taskset -c 0" bench_cpu="taskset -c 0" ldap_cpu="taskset -c 1"
        placement="pinned on 2 CPUs: wineserver and benchmark share CPU 0 (expect a bimodal spread), slapd on CPU 1"
    else
        placement="one CPU: everything shares it"
    fi
fi

cleanup() {
    "$root/scripts/pid-stop.sh" "$work/slapd/slapd.pid"
    "$root/scripts/wineserver-stop.sh" "$prefix" "$work/wineserver.pid"
}
trap cleanup EXIT INT TERM

mkdir -p "$work"
echo "== generated directory (bench/generate-directory.sh)"
"$here/generate-directory.sh" >"$work/directory.ldif"
$ldap_cpu "$root/scripts/slapd-start.sh" "$work/slapd" "$port" "" "$work/directory.ldif"
echo "== Wine prefix $prefix"
"$root/scripts/wine-prefix.sh" "$prefix"
$server_cpu "$root/scripts/wineserver-start.sh" "$prefix" "$work/wineserver.pid"
gcc -O2 -o "$work/native_floor" "$here/native_floor.c" -lldap -llber

echo
echo "machine: $cpus CPUs; $placement"
for case in small large big nested; do
    eval "iterations=\$${case}_iterations"
    echo
    $bench_cpu wine "$build/bin/logon_bench.exe" "$case" "$iterations" "$port"
    $bench_cpu "$work/native_floor" "$case" "$iterations" "$port"
done
echo
$bench_cpu wine "$build/bin/logon_bench.exe" memory "$memory_logons" "$port"
