#!/bin/sh
# ctest's emulator: runs a Windows program in the build's own 32-bit prefix.
: "${WINEPREFIX:?WINEPREFIX must name the build's prefix}"
export WINEPREFIX WINEARCH=win32
export WINEDEBUG="${WINEDEBUG:--all}"
exec wine "$@"
