#!/bin/sh
# ctest's emulator: runs a Windows program in the build's own 32-bit prefix, on the tests' Xvfb.
: "${WINEPREFIX:?WINEPREFIX must name the build's prefix}"
export WINEPREFIX WINEARCH=win32
export WINEDEBUG="${WINEDEBUG:--all}"
if [ -n "${CORVANE_DISPLAY_FILE:-}" ] && [ -s "$CORVANE_DISPLAY_FILE" ]; then
    DISPLAY=":$(tr -d '\n' <"$CORVANE_DISPLAY_FILE")"
    export DISPLAY
fi
exec wine "$@"
