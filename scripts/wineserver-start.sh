#!/bin/sh
# Starts one persistent wineserver for the prefix, in the foreground of a background job, so that
# its PID is ours to end. Every test program then starts in a fraction of a second.
#   wineserver-start.sh PREFIX PIDFILE
set -eu
prefix=$1 pidfile=$2
mkdir -p "$(dirname "$pidfile")"
# A second start (ctest --repeat runs the setup again) replaces the server, which would otherwise
# keep the prefix and make the new one exit at once.
"$(dirname "$0")/wineserver-stop.sh" "$prefix" "$pidfile"
export WINEPREFIX="$prefix" WINEARCH=win32 WINEDEBUG=-all
setsid wineserver -f -p >"$prefix/wineserver.log" 2>&1 </dev/null &
"$(dirname "$0")/pid-stop.sh" --record "$pidfile" $!
# Wait (bounded) until the server answers; wine programs would start their own otherwise.
# The server works in its socket's directory, whose name and place differ between builds of Wine.
socket=/proc/$(cat "$pidfile")/cwd/socket
i=0
while [ $i -lt 100 ]; do
    if [ -S "$socket" ]; then
        # The first program of a new server starts the prefix's services, which inherit its
        # output: let that happen here, on the log, not on the pipe of the first test.
        "$(dirname "$0")/wine-run.sh" cmd.exe /c exit >>"$prefix/wineserver.log" 2>&1 </dev/null
        exit 0
    fi
    i=$((i + 1))
    sleep 0.1
done
echo "wineserver-start: no server socket after 10 s" >&2
exit 1
