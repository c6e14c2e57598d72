#!/bin/sh
# Ends the prefix's programs (its services included) and then the wineserver that
# wineserver-start.sh recorded.
#   wineserver-stop.sh PREFIX PIDFILE
prefix=$1 pidfile=$2
[ -f "$pidfile" ] || exit 0
WINEPREFIX="$prefix" WINEARCH=win32 wineserver -k 2>/dev/null
exec "$(dirname "$0")/pid-stop.sh" "$pidfile"
