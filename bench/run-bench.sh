#!/bin/sh
# The logon benchmark: its own slapd with a generated directory (5,000 users, 1,000 small groups,
# 300 groups of 3,000 members, and 331 groups that list members by DN), its own Wine prefix and
# wineserver, then logon_bench.exe for the small, the large, the big-groups and the nested case,
# the native floor (native_floor, built here with gcc and libldap) and the memory and handle check;
# then the Active Directory cases (schema ad, ad_groups token and in_chain) on the tests' Samba
# domain controller (tests/env/samba-fixture.sh), skipped with a line that says why when it
# cannot start. Each case ends with Corvane's median over the native floor's.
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
ad_iterations=${CORVANE_BENCH_AD:-50}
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
    "$root/scripts/pid-stop.sh" "$work/samba/samba.pid"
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
gcc -O2 -o "$work/native_floor" "$here/native_floor.c" "$here/native_ad_floor.c" -lldap -llber

# One case through the DLL and natively, against the server at $3 (a port, or the domain
# controller's address), then Corvane's median over the native floor's.
measure() {
    status=0
    $bench_cpu wine "$build/bin/logon_bench.exe" "$1" "$2" "$3" >"$work/case.txt" || status=$?
    [ $status != 0 ] || $bench_cpu "$work/native_floor" "$1" "$2" "$3" >>"$work/case.txt" || status=$?
    cat "$work/case.txt"
    [ $status = 0 ] || exit $status
    awk '/Corvane UserLogin/ { corvane = $4 } /native LDAP floor/ { native = $6 }
        END { if (native > 0) printf "  %-36s %.2f (Corvane %.3f ms, native %.3f ms)\n",
            "Corvane / native floor, medians:", corvane / native, corvane, native }' "$work/case.txt"
}

echo
echo "machine: $cpus CPUs; $placement"
for case in small large big nested; do
    eval "iterations=\$${case}_iterations"
    echo
    measure "$case" "$iterations" "$port"
done
echo
$bench_cpu wine "$build/bin/logon_bench.exe" memory "$memory_logons" "$port"

# In clear text: Wine's client loses answers that span TLS records (README, Wine notes), and a
# domain controller takes simple binds over clear text only when told to. The fixture's log is
# kept to errors, so that the server's own logging is not what is measured.
echo
if [ "$ad_iterations" -le 0 ]; then
    echo "ad cases skipped: CORVANE_BENCH_AD=$ad_iterations"
    exit 0
fi
echo "== Samba AD domain controller (tests/env/samba-fixture.sh), clear text"
if ! CORVANE_SAMBA_STRONG_AUTH=no CORVANE_SAMBA_LOG_LEVEL=0 CORVANE_SAMBA_MAX_RUNTIME=3600 \
    $ldap_cpu bash "$root/tests/env/samba-fixture.sh" "$work/samba" >"$work/samba-start.log" 2>&1; then
    echo "ad cases skipped: the Samba fixture did not start: $(grep . "$work/samba-start.log" | tail -n 1)"
    exit 0
fi
ad_address=$(sed -n 's/^CORVANE_SAMBA_ADDRESS=//p' "$work/samba/address.env")
tail -n 1 "$work/samba-start.log"
for case in ad-token ad-in-chain; do
    echo
    measure "$case" "$ad_iterations" "$ad_address"
done
