#!/bin/sh
# The logon benchmark: its own slapd with a generated directory (5,000 users, 1,000 small groups,
# 300 groups of 3,000 members, and 331 groups that list members by DN), its own Wine prefix and
# wineserver, then logon_bench.exe for the small case, the small case with the offline cache on
# (then logons that no server answers, decided by the store it left, which is removed after), the
# large, the big-groups and the nested case, the native floor (native_floor, built here with gcc
# and libldap) and the memory and handle check;
# then the Active Directory cases (schema ad, ad_groups token and in_chain) on the tests' Samba
# domain controller (tests/env/samba-fixture.sh), skipped with a line that says why when it
# cannot start. Each case ends with Corvane's median over the native floor's.
#   run-bench.sh BUILD_DIR [pinned|unpinned]
# pinned (the default) puts the wineserver, the benchmark and slapd each on a CPU of its own:
# when the benchmark shares a CPU with the wineserver, a request that waits for a reply stalls
# for milliseconds in a share of the cases (the wineserver polls until a scheduler tick), and
# the medians swing from run to run. With two CPUs the wineserver and the benchmark share one.
# The plug-in's offline renewals are threads of the benchmark's process: they run on its CPU,
# and with 4 CPUs or more the cache's case runs once more on CPUs 1 and 3, the renewals on 3 and
# every other thread of the benchmark on 1.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$(cd "$1" && pwd)
mode=${2:-pinned}
port=${CORVANE_BENCH_PORT:-$(bash "$root/scripts/free-ports.sh" 1)}
small_iterations=${CORVANE_BENCH_SMALL:-200}
# Each offline logon checks a PBKDF2 verifier of 600,000 iterations: most of a second under Wine.
offline_logons=${CORVANE_BENCH_OFFLINE:-10}
large_iterations=${CORVANE_BENCH_LARGE:-7}
big_iterations=${CORVANE_BENCH_BIG:-20}
nested_iterations=${CORVANE_BENCH_NESTED:-20}
ad_iterations=${CORVANE_BENCH_AD:-50}
memory_logons=${CORVANE_BENCH_MEMORY:-5000}
work=$build/bench-run
prefix=$build/bench-prefix
offline_store=$prefix/drive_c/ProgramData/Corvane
export WINEPREFIX="$prefix" WINEARCH=win32 WINEDEBUG=-all

cpus=$(nproc)
server_cpu="" bench_cpu="" ldap_cpu="" renewal_cpu="" logon_cpu="" placement="unpinned: wherever the scheduler puts them"
if [ "$mode" = pinned ]; then
    if [ "$cpus" -ge 3 ]; then
        server_cpu="taskset -c 0" bench_cpu="taskset -c 1" ldap_cpu="taskset -c 2"
        placement="pinned: wineserver on CPU 0, benchmark (and the plug-in's renewal threads) on CPU 1, slapd on CPU 2"
        if [ "$cpus" -ge 4 ]; then
            renewal_cpu=3 placement="$placement; the cache's case once more with its renewal threads on CPU 3"
        fi
    elif [ "$cpus" -eq 2 ]; then
        server_cpu="taskset -c 0" bench_cpu="taskset -c 0" ldap_cpu="taskset -c 1"
        placement="pinned on 2 CPUs: wineserver and benchmark (and the renewal threads) share CPU 0 (expect a bimodal spread), slapd on CPU 1"
    else
        placement="one CPU: everything shares it"
    fi
fi

# The offline store and the folders the plug-in made for it; by then no renewal can write it, since
# they all end with the benchmark's process. The prefix is the benchmark's alone.
remove_offline_store() {
    rm -rf "$offline_store"
}

cleanup() {
    remove_offline_store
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
# controller's address), then Corvane's median over the native floor's. A cached case's native
# floor is its case's without the cache; what follows $3 goes to logon_bench alone, which runs on
# $logon_cpu when it is set.
measure() {
    status=0 case=$1 iterations=$2 where=$3
    shift 3
    ${logon_cpu:-$bench_cpu} wine "$build/bin/logon_bench.exe" "$case" "$iterations" "$where" "$@" >"$work/case.txt" ||
        status=$?
    [ $status != 0 ] || $bench_cpu "$work/native_floor" "${case%-cached}" "$iterations" "$where" >>"$work/case.txt" ||
        status=$?
    cat "$work/case.txt"
    [ $status = 0 ] || exit $status
    awk '/Corvane UserLogin/ { corvane = $4 } /native LDAP floor/ { native = $6 }
        END { if (native > 0) printf "  %-36s %.2f (Corvane %.3f ms, native %.3f ms)\n",
            "Corvane / native floor, medians:", corvane / native, corvane, native }' "$work/case.txt"
}

echo
echo "machine: $cpus CPUs; $placement"
echo
measure small "$small_iterations" "$port"
# Wine 8 leaves the renewals' lowered priority at the Windows side alone (their Linux threads run
# at nice 0), so on the benchmark's CPU they take their share of it from the logons; on a CPU of
# their own they show what a logon costs on a machine with a core to spare.
remove_offline_store
echo
measure small-cached "$small_iterations" "$port"
if [ -n "$renewal_cpu" ]; then
    echo
    logon_cpu="taskset -c 1,$renewal_cpu"
    measure small-cached "$small_iterations" "$port" 1 "$renewal_cpu"
    logon_cpu=""
fi
# The same settings but a port that nothing listens on, so that it refuses: port is no part of
# what an entry is made under, so the entry the online logons left decides.
echo
if [ "$offline_logons" -gt 0 ]; then
    $bench_cpu wine "$build/bin/logon_bench.exe" offline "$offline_logons" "$(bash "$root/scripts/free-ports.sh" 1)"
else
    echo "offline logons skipped: CORVANE_BENCH_OFFLINE=$offline_logons"
fi
remove_offline_store
echo "  the offline store removed (C:\\ProgramData\\Corvane and what it held)"
for case in large big nested; do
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
