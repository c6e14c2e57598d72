#!/bin/sh
# Ends the process whose PID a start script recorded, and waits (bounded) until it is gone.
#   pid-stop.sh PIDFILE
#   pid-stop.sh --record PIDFILE PID    writes PIDFILE for a process just started
# Once a process ends, the kernel may give its PID to another one: a signal goes only to the
# process that was started. --record keeps that process's start time (field 22 of
# /proc/PID/stat, clock ticks since boot) in PIDFILE.start, and no signal goes out without a match.
# A PID file written without it (by a server itself, or by echo) is trusted for a process that
# had started by the time the file was written.

# The start time of process $1, or failure when it is gone. A zombie keeps its start time
# (wanted when recording) but is gone for stopping: $2 = live.
start_of() {
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    # The command name, field 2, may hold spaces and parentheses: the fields follow its last ")".
    set -- "$2" ${stat##*) }
    case $2 in Z | X) [ "$1" != live ] || return 1 ;; esac
    eval "start=\${21}"
    [ -n "$start" ] && printf '%s\n' "$start"
}

if [ "${1:-}" = --record ]; then
    pidfile=$2 pid=$3
    # A process that is gone already is recorded as one that no PID matches.
    start=$(start_of "$pid" any) || start=-
    echo "$pid $start" >"$pidfile.start.tmp" && mv "$pidfile.start.tmp" "$pidfile.start"
    echo "$pid" >"$pidfile.tmp" && mv "$pidfile.tmp" "$pidfile"
    exit
fi

pidfile=$1
[ -f "$pidfile" ] || { rm -f "$pidfile.start"; exit 0; }
pid=""
read -r pid <"$pidfile" || true
recorded=""
if [ -f "$pidfile.start" ]; then
    read -r recorded_pid recorded_start <"$pidfile.start" || true
    [ "$recorded_pid" = "$pid" ] && recorded=${recorded_start:--}
fi
if [ -z "$recorded" ]; then
    # The latest start, in seconds since boot, of a process this file can name: its last write,
    # and a second of slack, since the boot clock and the files' clock are read apart.
    latest=$(awk -v written="$(stat -c %.9Y "$pidfile")" -v now="$(date +%s.%N)" \
        '{ printf "%.3f\n", written - (now - $1) + 1 }' /proc/uptime)
    ticks=$(getconf CLK_TCK)
fi
rm -f "$pidfile" "$pidfile.start"
# Neither empty, nor 0, 1 or a negative number: kill would take those for a process group, init
# or every process.
case $pid in '' | *[!0-9]*) exit 0 ;; esac
[ "$pid" -gt 1 ] || exit 0

# True while the PID still names the process that was started.
ours() {
    now_start=$(start_of "$pid" live) || return 1
    if [ -n "$recorded" ]; then
        [ "$now_start" = "$recorded" ]
    else
        awk -v start="$now_start" -v ticks="$ticks" -v latest="$latest" \
            'BEGIN { exit !(start / ticks <= latest) }'
    fi
}

ours || exit 0
kill "$pid" 2>/dev/null || exit 0
i=0
while ours && [ $i -lt 50 ]; do
    i=$((i + 1))
    sleep 0.1
done
ours || exit 0
kill -9 "$pid" 2>/dev/null || exit 0
# SIGKILL is not instant either: its port and files are free once the process is gone.
i=0
while ours && [ $i -lt 20 ]; do
    i=$((i + 1))
    sleep 0.1
done
exit 0
