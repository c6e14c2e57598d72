#!/bin/sh
# The main job on a built-in sample directory: a throwaway slapd on loopback, Corvane's settings in
# a scratch Wine prefix, and sample logons through the stand-in host, each decision printed.
#   run-demo.sh BUILD_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$(cd "$1" && pwd)
# Two loopback ports on which nothing listens now: the directory's (CORVANE_DEMO_PORT, when given)
# and a closed one, never the directory's.
set -- $(bash "$root/scripts/free-ports.sh" 2)
port=${CORVANE_DEMO_PORT:-$1} closed_port=$1
[ "$closed_port" != "$port" ] || closed_port=$2
work=$build/demo-run
prefix=$build/demo-prefix
bin=$build/bin

export WINEPREFIX="$prefix" WINEARCH=win32 WINEDEBUG=-all

cleanup() {
    "$root/scripts/pid-stop.sh" "$work/slapd/slapd.pid"
    "$root/scripts/wineserver-stop.sh" "$prefix" "$work/wineserver.pid"
}
trap cleanup EXIT INT TERM

echo "== scratch Wine prefix $prefix"
"$root/scripts/wine-prefix.sh" "$prefix"
"$root/scripts/wineserver-start.sh" "$prefix" "$work/wineserver.pid"

echo "== sample directory on ldap://127.0.0.1:$port (demo/sample-directory.ldif)"
"$root/scripts/slapd-start.sh" "$work/slapd" "$port" "" "$here/sample-directory.ldif"

echo "== Corvane's settings (demo/corvane-sample.reg.in)"
sed "s/@PORT@/$port/" "$here/corvane-sample.reg.in" >"$work/corvane-sample.reg"
wine reg delete 'HKLM\SOFTWARE\Velmo\Corvane' /f >/dev/null 2>&1 || true
wine regedit /S "Z:$work/corvane-sample.reg"
sed -n 's/^"\(.*\)"=\(.*\)$/   \1 = \2/p' "$work/corvane-sample.reg"

host() { wine "$bin/logonhost.exe" "Z:$bin/Corvane.dll" "$@"; }

echo
echo "== logonhost about / required"
host about
host required

logon() { # WHAT USER PASSWORD
    echo
    echo "== $1: user $2"
    printf '%s\n' "$3" | host logon "$2" || true
}
logon "administrator through the primary group domain-admins" ada ada-secret
logon "user through a membership of helpdesk" ben ben-secret
logon "user in no listed group" cleo cleo-secret
logon "wrong password" ada not-the-password
logon "empty password" ada ""

wine reg add 'HKLM\SOFTWARE\Velmo\Corvane' /v port /d "$closed_port" /f >/dev/null
logon "unreachable server (port $closed_port)" ada ada-secret
