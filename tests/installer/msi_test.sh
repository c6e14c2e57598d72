#!/bin/sh
# The MSI under Wine's msiexec /qn: installed with properties, upgraded by a newer build,
# uninstalled (the settings stay), installed without properties (no setting written).
#   msi_test.sh BIN_DIR WORK_DIR
set -u
bin=$1 work=$2
here=$(dirname "$0")
root=$here/../..
run="$root/scripts/wine-run.sh"
key='HKLM\SOFTWARE\Velmo\Corvane'
installed="$WINEPREFIX/drive_c/Program Files/Velmo/Corvane"
failures=0
check() { # WHAT CONDITION...
    what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}
setting() { WINEDEBUG=-all "$run" reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' | awk -v n="$1" '$1 == n { $1 = ""; $2 = ""; sub(/^  /, ""); print }'; }
settings_count() { WINEDEBUG=-all "$run" reg query "$key" 2>/dev/null | grep -c REG_ || true; }
msiexec() { WINEDEBUG=-all "$run" msiexec "$@" /qn; }
version() { WINEDEBUG=-all "$run" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null |
    tr -d '\r' | awk '$1 == "DisplayName" { name = $3 } $1 == "DisplayVersion" && name == "Corvane" { print $3 }'; }

"$root/scripts/stage-release.sh" "$bin" "$work/stage"
"$root/installer/build-msi.sh" "$work/stage" 0.2.0 "$work/Corvane-0.2.0.msi" 2>/dev/null || exit 1
"$root/installer/build-msi.sh" "$work/stage" 0.2.1 "$work/Corvane-0.2.1.msi" 2>/dev/null || exit 1
old="Z:$work/Corvane-0.2.0.msi" new="Z:$work/Corvane-0.2.1.msi"
WINEDEBUG=-all "$run" reg delete "$key" /f >/dev/null 2>&1

msiexec /i "$old" SERVER=ldap1.example.org PORT=636 TLS=ldaps TIMEOUT=10 \
    ADMIN_GROUP='cn=domain-admins,ou=groups,dc=example,dc=org' USER_GROUP='cn=staff,ou=groups,dc=example,dc=org'
check "installed: the files" test -f "$installed/Corvane.dll" -a -f "$installed/corvane-admin.exe" -a -f "$installed/README-Corvane.txt"
check "installed: server" test "$(setting server)" = ldap1.example.org
check "installed: port" test "$(setting port)" = 636
check "installed: tls" test "$(setting tls)" = ldaps
check "installed: timeout as a DWORD" test "$(setting timeout)" = 0xa
check "installed: adminGroup0" test "$(setting adminGroup0)" = 'cn=domain-admins,ou=groups,dc=example,dc=org'
check "installed: userGroup0" test "$(setting userGroup0)" = 'cn=staff,ou=groups,dc=example,dc=org'
check "installed: nothing not given" test "$(settings_count)" = 6
check "installed: version 0.2.0" test "$(version)" = 0.2.0

msiexec /i "$new"
check "upgraded in place: version 0.2.1, one product" test "$(version)" = 0.2.1
check "upgraded: the files" test -f "$installed/Corvane.dll"
check "upgraded without properties: the settings kept" test "$(setting server)" = ldap1.example.org -a "$(settings_count)" = 6

msiexec /x "$new"
check "uninstalled: the files gone" test ! -e "$installed/Corvane.dll"
check "uninstalled: no product left" test -z "$(version)"
check "uninstalled: the settings kept" test "$(settings_count)" = 6

WINEDEBUG=-all "$run" reg delete "$key" /f >/dev/null 2>&1
msiexec /i "$new"
check "installed without properties: the files" test -f "$installed/Corvane.dll"
check "installed without properties: no setting written" test "$(settings_count)" = 0
msiexec /x "$new"
WINEDEBUG=-all "$run" reg delete "$key" /f >/dev/null 2>&1
[ $failures -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
