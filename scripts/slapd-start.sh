#!/bin/sh
# Starts a throwaway slapd on a loopback port, one database per LDIF (see slapd.conf.in), with its
# stats log kept in WORKDIR/stats.log. Its PID is left in WORKDIR/slapd.pid for pid-stop.sh.
#   slapd-start.sh WORKDIR PORT|URLS EXTRA_DIRECTIVE LDIF [LDIF ...]
# URLS: slapd's -h list, for listeners other than ldap://127.0.0.1:PORT/. In the environment,
# SLAPD_DATABASE_EXTRA adds lines to every database, and SLAPD_EMPTY=1 loads no entries (the
# LDIF then gives the suffix only: a replica that fills itself).
set -eu
here=$(dirname "$0")
workdir=$1 port=$2 extra=$3
shift 3

slapd=/usr/sbin/slapd
slapadd=/usr/sbin/slapadd
[ -x "$slapd" ] || { echo "slapd-start: $slapd is missing (scripts/install-deps.sh)" >&2; exit 1; }

if [ -f "$workdir/slapd.pid" ]; then
    "$here/pid-stop.sh" "$workdir/slapd.pid"
fi
rm -rf "$workdir"
mkdir -p "$workdir"

# One part of the template, head (before the marker line) or db (after it), filled in from the
# environment as the values are: a path may hold "&", "\" or "|", which a sed replacement would
# take for its own. In slapd.conf the paths stand quoted, so a "\" or '"' in them is escaped.
#   fill head|db
fill() {
    awk -v part="$1" '
        function quoted(text,   out, i, c) {
            out = ""
            for (i = 1; i <= length(text); i++) {
                c = substr(text, i, 1)
                out = out (c == "\\" || c == "\"" ? "\\" : "") c
            }
            return out
        }
        function put(line, key, value,   out, at) {
            out = ""
            while ((at = index(line, key)) > 0) {
                out = out substr(line, 1, at - 1) value
                line = substr(line, at + length(key))
            }
            return out line
        }
        $0 == "# --- each database ---" { seen = 1; next }
        (part == "head") == (seen == 1) { next }
        /^#/ { print; next } # the template'"'"'s own notes
        $0 == "@DATABASE_EXTRA@" { print ENVIRON["DATABASE_EXTRA"]; next }
        {
            line = put($0, "@DIR@", quoted(ENVIRON["DIR"]))
            line = put(line, "@EXTRA@", ENVIRON["EXTRA"])
            line = put(line, "@N@", ENVIRON["N"])
            print put(line, "@SUFFIX@", ENVIRON["SUFFIX"])
        }' "$here/slapd.conf.in"
}
DIR=$workdir EXTRA=$extra fill head >"$workdir/slapd.conf"
n=1
for ldif in "$@"; do
    mkdir -p "$workdir/db$n"
    suffix=$(sed -n 's/^dn: //p' "$ldif" | head -n 1)
    database_extra="$(sed -n 's/^# slapd: //p' "$ldif")
${SLAPD_DATABASE_EXTRA:-}"
    DIR=$workdir N=$n SUFFIX=$suffix DATABASE_EXTRA=$database_extra fill db >>"$workdir/slapd.conf"
    n=$((n + 1))
done
n=1
for ldif in "$@"; do
    [ "${SLAPD_EMPTY:-}" = 1 ] || "$slapadd" -q -f "$workdir/slapd.conf" -n "$n" -l "$ldif"
    n=$((n + 1))
done

# -d keeps slapd in the foreground, so the PID is its own, and sends the stats log to stderr.
case $port in *://*) urls=$port ;; *) urls="ldap://127.0.0.1:$port/" ;; esac
setsid "$slapd" -d stats -f "$workdir/slapd.conf" -h "$urls" \
    </dev/null >/dev/null 2>"$workdir/stats.log" &
# The one writer of slapd.pid (slapd.conf names no pidfile), with the start time that
# pid-stop.sh checks before it signals.
"$here/pid-stop.sh" --record "$workdir/slapd.pid" $!

# Ready once it logs that it is starting, after it bound its port; bounded. A slapd that cannot
# bind (the port taken) ends instead.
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
