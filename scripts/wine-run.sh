#!/bin/sh
# ctest's emulator: runs a Windows program in the build's own 32-bit prefix, on the tests' Xvfb,
# with the ports of the test run in its environment (CORVANE_LDAP_PORT and the others).
: "${WINEPREFIX:?WINEPREFIX must name the build's prefix}"
export WINEPREFIX WINEARCH=win32
export WINEDEBUG="${WINEDEBUG:--all}"
if [ -n "${CORVANE_DISPLAY_FILE:-}" ] && [ -s "$CORVANE_DISPLAY_FILE" ]; then
    DISPLAY=":$(tr -d '\n' <"$CORVANE_DISPLAY_FILE")"
    export DISPLAY
fi
if [ -n "${CORVANE_PORTS_FILE:-}" ] && [ -s "$CORVANE_PORTS_FILE" ]; then
    set -a
    . "$CORVANE_PORTS_FILE"
    set +a
fi
exec wine "$@"
