#!/bin/sh
# Makes one of the build's own Wine prefixes, once, and sets it up for unattended tests:
# a virtual desktop (Xvfb has no window manager), no audio driver, no crash dialog.
#   wine-prefix.sh PREFIX [ARCH]   ARCH: win32 (the tests' prefix, the default) or win64
set -eu
prefix=$1 arch=${2:-win32}
export WINEPREFIX="$prefix" WINEARCH="$arch" WINEDEBUG=-all
[ -f "$prefix/.corvane-ready" ] && exit 0

rm -rf "$prefix"
mkdir -p "$prefix"
# No Mono or Gecko: nothing here needs them, and their installers would ask.
WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1
wineserver -w

wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Drivers' /v Audio /d '' /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
# Restart the prefix's wineserver so that its desktop process reads the settings above.
wineserver -k 2>/dev/null || true
wineserver -w
touch "$prefix/.corvane-ready"
