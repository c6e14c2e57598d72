#!/bin/sh
# Starts a throwaway slapd on a loopback port from the project's config and LDIF, with its stats
# log kept in WORKDIR/stats.log. Its PID is left in WORKDIR/slapd.pid for pid-stop.sh.
#   slapd-start.sh WORKDIR PORT CONF_TEMPLATE EXTRA_DIRECTIVE LDIF_DB1 [LDIF_DB2 ...]
set -eu
workdir=$1 port=$2 template=$3 extra=$4
shift 4

slapd=/usr/sbin/slapd
slapadd=/usr/sbin/slapadd
[ -x "$slapd" ] || { echo "slapd-start: $slapd is missing (scripts/install-deps.sh)" >&2; exit 1; }

if [ -f "$workdir/slapd.pid" ]; then
    "$(dirname "$0")/../env/pid-stop.sh" "$workdir/slapd.pid"
fi
rm -rf "$workdir"
mkdir -p "$workdir"
for d in $(seq 1 $#); do mkdir -p "$workdir/db$d"; done
sed -e "s|@DIR@|$workdir|g" -e "s|@EXTRA@|$extra|" "$template" >"$workdir/slapd.conf"

n=1
for ldif in "$@"; do
    :
    "$slapadd" -q -f "$workdir/slapd.conf" -n "$n" -l "$ldif"
    n=$((n + 1))
done

# -d keeps slapd in the foreground, so the PID is its own, and sends the stats log to stderr.
setsid "$slapd" -d stats -f "$workdir/slapd.conf" -h "ldap://127.0.0.1:$port/" \
    </dev/null >/dev/null 2>"$workdir/stats.log" &
echo $! >"$workdir/slapd.pid.tmp"
mv "$workdir/slapd.pid.tmp" "$workdir/slapd.pid"

# Ready once it accepts a connection; bounded.
i=0
while [ $i -lt 100 ]; do
    if grep -q "slapd starting" "$workdir/stats.log" 2>/dev/null; then
        exit 0
    fi
    kill -0 "$(cat "$workdir/slapd.pid")" 2>/dev/null || break
    i=$((i + 1))
    sleep 0.1
done
echo "slapd-start: slapd did not start on port $port:" >&2
cat "$workdir/stats.log" >&2
exit 1
