#!/bin/sh
# The stand-in host as an administrator uses it: exit codes, output, password from standard input.
#   logonhost_test.sh BIN_DIR
set -u
bin=$1
run="$(dirname "$0")/../../scripts/wine-run.sh"
. "${CORVANE_PORTS_FILE:?run through ctest}"
key='HKLM\SOFTWARE\Velmo\Corvane'
failures=0

check() { # WHAT EXPECTED_STATUS EXPECTED_TEXT STATUS OUTPUT
    if [ "$4" != "$2" ] || ! printf '%s\n' "$5" | grep -qF -- "$3"; then
        echo "FAIL: $1: status $4 (want $2), output:"
        printf '%s\n' "$5" | sed 's/^/    /'
        failures=$((failures + 1))
    else
        echo "ok: $1"
    fi
}
host() { "$run" "$bin/logonhost.exe" "$@" 2>&1; }
setting() { "$run" reg add "$key" /v "$1" /d "$2" /f >/dev/null 2>&1; }

"$run" reg delete "$key" /f >/dev/null 2>&1
for kv in server=127.0.0.1 port="$CORVANE_LDAP_PORT" base_dn=ou=groups,dc=example,dc=org filter=memberUid \
    user_container=ou=people,dc=example,dc=org user_attribute=uid groupAttribute=gidNumber \
    adminGroup0=cn=admins,ou=groups,dc=example,dc=org userGroup0=cn=staff,ou=groups,dc=example,dc=org; do
    setting "${kv%%=*}" "${kv#*=}"
done
dll="Z:$bin/Corvane.dll"

out=$(host); check "no arguments: usage" 2 "usage: logonhost" $? "$out"
out=$(host "$dll" logon); check "logon without a user: usage" 2 "usage:" $? "$out"
out=$(host "$dll" frobnicate); check "unknown command: usage" 2 "usage:" $? "$out"
out=$(host 'Z:/nonexistent/Corvane.dll' about); check "no such DLL" 2 "cannot load" $? "$out"
out=$(host "$dll" about); check "about" 0 "Corvane Plugin Version 0.2 for Velmo" $? "$out"
# The about text is fixed wording; the host's own version record follows the configured version.
version=$("$run" "$bin/version_reader.exe" "Z:$bin/logonhost.exe" 2>&1 | sed -n 's/^ProductVersion: //p')
[ "$version" = "${CORVANE_VERSION:?run through ctest}" ]; check "version record" 0 "$CORVANE_VERSION" $? "$version"
out=$(host "$dll" required); check "required, not set" 0 "IsRequired: 0" $? "$out"
out=$(host "$dll" hooks); check "hooks" 0 "ChangeUserPassword: 1" $? "$out"
out=$(echo alice-pw | host "$dll" logon alice); check "administrator allowed" 0 "isAdmin: set" $? "$out"
out=$(echo bob-pw | host "$dll" logon bob); check "user allowed" 0 "result: 1 (allowed)" $? "$out"
out=$(printf 'bob-pw\r\n' | host "$dll" logon bob); check "CR LF line end" 0 "result: 1" $? "$out"
out=$(echo wrong | host "$dll" logon alice); check "wrong password refused" 1 "result: 0 (refused)" $? "$out"
out=$(host "$dll" logon alice </dev/null); check "no password at all refused" 1 "result: 0" $? "$out"
setting port "$CORVANE_CLOSED_PORT"
out=$(echo alice-pw | host "$dll" logon alice); check "unreachable" 1 "errorText: Error connecting to server" $? "$out"

"$run" reg delete "$key" /f >/dev/null 2>&1
[ $failures -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
