#!/bin/sh
# Ends the process whose PID a start script recorded, and waits (bounded) until it is gone.
#   pid-stop.sh PIDFILE
pidfile=$1
[ -f "$pidfile" ] || exit 0
pid=$(cat "$pidfile")
rm -f "$pidfile"
kill "$pid" 2>/dev/null || exit 0
i=0
while kill -0 "$pid" 2>/dev/null && [ $i -lt 50 ]; do
    i=$((i + 1))
    sleep 0.1
done
kill -9 "$pid" 2>/dev/null || true
exit 0
