#!/bin/sh
# The release's staging and the MSI under Wine's msiexec /qn: installed with properties, upgraded
# by a newer build, uninstalled (the settings stay, no empty Velmo folder), installed without
# properties (no setting written); a TLS, TIMEOUT or PORT Corvane would not understand refused
# with nothing left behind and the reason in the log, the edge values accepted.
#   msi_test.sh BIN_DIR WORK_DIR
# The version is CORVANE_VERSION, or else the one in the repository's VERSION file.
set -u
: "${WINEPREFIX:?msi_test: WINEPREFIX must name the Wine prefix}"
bin=$1 work=$2
here=$(dirname "$0")
root=$(cd "$here/../.." && pwd)
run="$root/scripts/wine-run.sh"
key='HKLM\SOFTWARE\Velmo\Corvane'
velmo="$WINEPREFIX/drive_c/Program Files/Velmo"
installed="$velmo/Corvane"
cr=$(printf '\r')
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
# Every Corvane product msiexec knows of, by product code.
products() { WINEDEBUG=-all "$run" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null |
    tr -d '\r' | awk '/^HKEY/ { code = $0; sub(/.*\\/, "", code) } $1 == "DisplayName" && $3 == "Corvane" { print code }'; }
uninstall_all() { for code in $(products); do msiexec /x "$code"; done; }
# Windows Installer's own record of the product, under its packed upgrade code.
registered() { WINEDEBUG=-all "$run" reg query "HKLM\\Software\\Classes\\Installer\\UpgradeCodes\\$packed" >/dev/null 2>&1; }
forget_settings() { WINEDEBUG=-all "$run" reg delete "$key" /f >/dev/null 2>&1; }
no_empty_velmo() { [ ! -d "$velmo" ] || [ -n "$(ls -A "$velmo")" ]; }
same_as_staged() { # FILE...
    for f in "$@"; do cmp -s "$installed/$f" "$work/stage/$f" || return 1; done
}
crlf_only() { # FILE: every line ends in one CR, none in two
    [ "$(grep -c -v "$cr\$" "$1")" = 0 ] && [ "$(grep -c "$cr$cr\$" "$1")" = 0 ]
}
same_text() { [ "$(tr -d '\r' <"$1")" = "$(tr -d '\r' <"$2")" ]; }

version=${CORVANE_VERSION:-$(tr -d ' \r\n' <"$root/VERSION")}
case $version in
'' | *[!0-9.]* | .* | *. | *..*) echo "msi_test: version '$version' is not like 0.2.0" >&2; exit 1 ;;
esac
# Windows Installer compares only the first three fields.
newer=$(echo "$version" | awk -F. '{ printf "%d.%d.%d\n", $1, $2, $3 + 1 }')
mkdir -p "$work/logs"
work=$(cd "$work" && pwd)
logs=$work/logs

"$root/scripts/stage-release.sh" "$bin" "$work/stage" "$version" || exit 1
"$root/installer/build-msi.sh" "$work/stage" "$version" "$work/Corvane-$version.msi" 2>/dev/null || exit 1
"$root/installer/build-msi.sh" "$work/stage" "$newer" "$work/Corvane-$newer.msi" 2>/dev/null || exit 1
old="Z:$work/Corvane-$version.msi" new="Z:$work/Corvane-$newer.msi"
packed=$(msiinfo export "$work/Corvane-$version.msi" Property | tr -d '\r' | awk -F'\t' '$1 == "UpgradeCode" { print $2 }' |
    tr -d '{}-' | awk '{ for (i = 8; i > 0; i--) p = p substr($0, i, 1)
                         for (i = 12; i > 8; i--) p = p substr($0, i, 1)
                         for (i = 16; i > 12; i--) p = p substr($0, i, 1)
                         for (i = 17; i < 32; i += 2) p = p substr($0, i + 1, 1) substr($0, i, 1)
                         print p }')

stage=$work/stage
check "staged: the programs" test -f "$stage/Corvane.dll" -a -f "$stage/corvane-admin.exe" -a -f "$stage/logonhost.exe" -a -f "$stage/Ambrecote.exe"
guide_as_released() {
    ! grep -q '@VERSION@' "$stage/README-Corvane.txt" &&
        [ "$(sed "s/@VERSION@/$version/g" "$root/docs/README-Corvane.md" | tr -d '\r')" = "$(tr -d '\r' <"$stage/README-Corvane.txt")" ]
}
check "staged: the guide with version $version in it, nothing else changed" guide_as_released
check "staged: the guide with Windows line ends" crlf_only "$stage/README-Corvane.txt"
check "staged: the licence with Windows line ends" crlf_only "$stage/LICENSE.txt"
# A sample that has its Windows line ends already is staged byte for byte.
staged_as_is() { same_text "$1" "$2" && crlf_only "$2" && { ! crlf_only "$1" || cmp -s "$1" "$2"; }; }
for sample in "$root"/samples/*.reg "$root"/samples/wow6432node/*.reg; do
    [ -e "$sample" ] || continue
    name=${sample#"$root/samples/"}
    check "staged: samples/$name as it is, with Windows line ends" staged_as_is "$sample" "$stage/samples/$name"
done

# Wine's msiexec keeps a value of a component that is not permanent, too: only the table shows a
# dropped bit. 16 is msidbComponentAttributesPermanent; the programs must not have it.
settings_wxs=$(grep -c 'Component Id="Setting_' "$root/installer/corvane.wxs")
for msi in "$work/Corvane-$version.msi" "$work/Corvane-$newer.msi"; do
    table=$(msiinfo export "$msi" Component | tr -d '\r' | awk -F'\t' 'NR > 3')
    check "$(basename "$msi"): all $settings_wxs setting components permanent" test \
        "$(echo "$table" | awk -F'\t' '$1 ~ /^Setting_/ && int($4 / 16) % 2 == 1' | wc -l)" = "$settings_wxs"
    check "$(basename "$msi"): no other component permanent" test \
        -z "$(echo "$table" | awk -F'\t' '$1 !~ /^Setting_/ && int($4 / 16) % 2 == 1 { print $1 }')"
done

# msiexec passes to the run that writes the settings (as SYSTEM, on Windows) only the properties
# listed in SecureCustomProperties; Wine's msiexec makes no such run, so only the table shows one
# missing. Every property a Registry value is formed from writes a setting.
for msi in "$work/Corvane-$version.msi" "$work/Corvane-$newer.msi"; do
    secure=$(msiinfo export "$msi" Property | tr -d '\r' | awk -F'\t' '$1 == "SecureCustomProperties" { print $2 }')
    written=$(msiinfo export "$msi" Registry | tr -d '\r' | awk -F'\t' 'NR > 3 {
        v = $5
        while (match(v, /\[[A-Za-z_][A-Za-z0-9_.]*\]/)) { print substr(v, RSTART + 1, RLENGTH - 2); v = substr(v, RSTART + RLENGTH) }
    }' | sort -u)
    check "$(basename "$msi"): $settings_wxs properties write settings" test "$(echo "$written" | grep -c .)" = "$settings_wxs"
    unlisted=$(for p in $written; do echo ";$secure;" | grep -q ";$p;" || echo "$p"; done)
    check "$(basename "$msi"): each of them in SecureCustomProperties${unlisted:+ (not: $(echo $unlisted))}" test -z "$unlisted"
done

# What an interrupted run left would spoil every check below.
uninstall_all
forget_settings
msiexec /i "$old" SERVER=ldap1.example.org PORT=636 TLS=ldaps TIMEOUT=10 \
    ADMIN_GROUP='cn=domain-admins,ou=groups,dc=example,dc=org' USER_GROUP='cn=staff,ou=groups,dc=example,dc=org'
check "installed: the files" test -f "$installed/Corvane.dll" -a -f "$installed/corvane-admin.exe" -a -f "$installed/logonhost.exe" -a -f "$installed/README-Corvane.txt" -a -f "$installed/LICENSE.txt"
check "installed: the programs byte for byte as staged" same_as_staged Corvane.dll corvane-admin.exe logonhost.exe
check "installed: server" test "$(setting server)" = ldap1.example.org
check "installed: port" test "$(setting port)" = 636
check "installed: tls" test "$(setting tls)" = ldaps
check "installed: timeout as a DWORD" test "$(setting timeout)" = 0xa
check "installed: adminGroup0" test "$(setting adminGroup0)" = 'cn=domain-admins,ou=groups,dc=example,dc=org'
check "installed: userGroup0" test "$(setting userGroup0)" = 'cn=staff,ou=groups,dc=example,dc=org'
check "installed: nothing not given" test "$(settings_count)" = 6
check "installed: version $version" test "$(version)" = "$version"

rm -f "$logs/upgrade-refused.log"
msiexec /i "$new" TIMEOUT=abc /l*v "Z:$logs/upgrade-refused.log"
check "upgrade with TIMEOUT=abc refused: version $version and its settings kept" \
    test "$(version)" = "$version" -a "$(setting timeout)" = 0xa -a "$(settings_count)" = 6 -a -f "$installed/Corvane.dll"
check "upgrade with TIMEOUT=abc refused: the reason in the log" grep -a -q "TIMEOUT must be" "$logs/upgrade-refused.log"

msiexec /i "$new"
check "upgraded in place: version $newer, one product" test "$(version)" = "$newer"
check "upgraded: the files" test -f "$installed/Corvane.dll" -a -f "$installed/logonhost.exe"
check "upgraded without properties: the settings kept" test "$(setting server)" = ldap1.example.org -a "$(settings_count)" = 6

msiexec /x "$new"
check "uninstalled: the files gone" test ! -e "$installed/Corvane.dll" -a ! -e "$installed/logonhost.exe"
check "uninstalled: no empty Velmo folder" no_empty_velmo
check "uninstalled: no product left" eval 'test -z "$(version)" && ! registered'
check "uninstalled: the settings kept" test "$(settings_count)" = 6

forget_settings
msiexec /i "$new"
check "installed without properties: the files" test -f "$installed/Corvane.dll"
check "installed without properties: no setting written" test "$(settings_count)" = 0
msiexec /x "$new"
forget_settings

# The edge values, two installations.
msiexec /i "$old" TLS=StartTLS TIMEOUT=0 PORT=1
check "accepted: TLS=StartTLS TIMEOUT=0 PORT=1" \
    test -f "$installed/Corvane.dll" -a "$(setting tls)" = StartTLS -a "$(setting timeout)" = 0x0 -a "$(setting port)" = 1
msiexec /x "$old"
forget_settings
msiexec /i "$old" TLS=LDAPS TIMEOUT=86400 PORT=65535
check "accepted: TLS=LDAPS TIMEOUT=86400 PORT=65535" \
    test -f "$installed/Corvane.dll" -a "$(setting tls)" = LDAPS -a "$(setting timeout)" = 0x15180 -a "$(setting port)" = 65535
msiexec /x "$old"
forget_settings

# Each refused: no files, no settings, no product, and the log says which property and what it
# takes. Not here: 10 digits and more, which Wine's condition evaluator wraps into 32 bits.
n=0
for assignment in TLS=yes TLS=tls 'TLS=ldaps ' \
    TIMEOUT=abc TIMEOUT=5abc 'TIMEOUT= 5' TIMEOUT=+5 TIMEOUT=-1 TIMEOUT=-0 TIMEOUT=1.5 TIMEOUT=86401 TIMEOUT=99999 \
    PORT=99999 PORT=65536 PORT=0 PORT=-1 PORT=+80 'PORT= 80' PORT=ldap; do
    n=$((n + 1))
    log=$logs/refused-$n.log
    rm -f "$log"
    velmo_before=$([ -d "$velmo" ] && echo yes)
    msiexec /i "$old" "$assignment" SERVER=ldap1.example.org /l*v "Z:$log"
    status=$?
    property=${assignment%%=*}
    check "refused: $assignment (exit status $status)" eval '[ $status -ne 0 ] && [ ! -e "$installed" ] &&
        { [ -n "$velmo_before" ] || [ ! -e "$velmo" ]; } && [ "$(settings_count)" = 0 ] && [ -z "$(version)" ] && ! registered'
    check "refused: $assignment, the reason in the log" grep -a -q "$property must be" "$log"
    uninstall_all # had it been accepted
    forget_settings
done

[ $failures -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
