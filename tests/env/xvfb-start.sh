#!/bin/sh
# Starts Xvfb on a free display for the tests' windows; leaves its PID and display number for
# pid-stop.sh and wine-run.sh.
#   xvfb-start.sh PIDFILE DISPLAYFILE
set -eu
pidfile=$1 displayfile=$2
mkdir -p "$(dirname "$pidfile")"
# A second start (ctest --repeat runs the setup again) replaces the Xvfb it recorded, not leaks it.
"$(dirname "$0")/../../scripts/pid-stop.sh" "$pidfile"
rm -f "$displayfile"
# -displayfd picks a display no one else uses (runs of other checkouts may be up at the same time).
setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$displayfile.tmp" \
    </dev/null >"$displayfile.log" 2>&1 &
"$(dirname "$0")/../../scripts/pid-stop.sh" --record "$pidfile" $!
i=0
while [ $i -lt 100 ]; do
    if [ -s "$displayfile.tmp" ]; then
        mv "$displayfile.tmp" "$displayfile"
        exit 0
    fi
    kill -0 "$(cat "$pidfile")" 2>/dev/null || break
    i=$((i + 1))
    sleep 0.1
done
echo "xvfb-start: Xvfb did not start:" >&2
cat "$displayfile.log" >&2
exit 1
