#!/bin/sh
# The release's staging and the MSI under Wine's msiexec /qn: installed with properties, upgraded
# by a newer build, uninstalled (the settings stay, no empty Velmo folder), installed without
# properties (no setting written); the offline logons' folder and Corvane's above it made with
# their access lists and removed, with the store, on uninstall, not by the removal an upgrade
# makes; a TLS, TIMEOUT, PORT, SCHEMA, NESTING, AD_GROUPS or OFFLINE_* Corvane would not
# understand, or BIND_DN without a password, refused with nothing left behind and the reason in
# the log, the edge values accepted with their types; an Active Directory installation whose
# search account's password, given in the package, is stored where corvane-admin reads it and
# binds with it, and never appears in the log or on a command line.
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
data="$WINEPREFIX/drive_c/ProgramData/Corvane"
offline="$data/offline"
# SYSTEM reads and writes the store; Administrators list the folder and delete its files; no user
# makes a folder in Corvane's.
store_access='D:P(A;OICI;FA;;;SY)(A;;0x1300e1;;;BA)(A;OIIO;0x130080;;;BA)'
data_access='D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)'
cr=$(printf '\r')
failures=0
check() { # WHAT CONDITION...
    what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}
# The line reg query prints for the setting NAME: its name, type and data.
setting_line() { WINEDEBUG=-all "$run" reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' | awk -v n="$1" '$1 == n'; }
setting_type() { setting_line "$1" | awk '{ print $2 }'; }
setting() { setting_line "$1" | awk '{ $1 = ""; $2 = ""; sub(/^  /, ""); print }'; }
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
no_empty_data() { [ ! -d "$data" ] || [ -n "$(ls -A "$data")" ]; }
access_list() { WINEDEBUG=-all "$run" "$bin/dacl_text.exe" "$1" 2>/dev/null | tr -d '\r'; }
# A store as the plug-in leaves it, and a file of its write not yet moved over it.
put_store() { printf 'store\n' >"$offline/logons.dat" && printf 'next\n' >"$offline/logons.new"; }
store_kept() { [ "$(cat "$offline/logons.dat" 2>/dev/null)" = store ]; }
same_as_staged() { # FILE...
    for f in "$@"; do cmp -s "$installed/$f" "$work/stage/$f" || return 1; done
}
crlf_only() { # FILE: every line ends in one CR, none in two
    [ "$(grep -c -v "$cr\$" "$1")" = 0 ] && [ "$(grep -c "$cr$cr\$" "$1")" = 0 ]
}
same_text() { [ "$(tr -d '\r' <"$1")" = "$(tr -d '\r' <"$2")" ]; }
msi_field() { # MSI TABLE KEY: the second field of the table's row whose first is KEY
    msiinfo export "$1" "$2" | tr -d '\r' | awk -F'\t' -v k="$3" '$1 == k { print $2 }'
}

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
"$root/installer/build-msi.sh" "$work/stage" "$version" "$work/Corvane-$version.msi" "$bin/CorvaneSetup.dll" 2>/dev/null || exit 1
"$root/installer/build-msi.sh" "$work/stage" "$newer" "$work/Corvane-$newer.msi" "$bin/CorvaneSetup.dll" 2>/dev/null || exit 1
old="Z:$work/Corvane-$version.msi" new="Z:$work/Corvane-$newer.msi"
packed=$(msi_field "$work/Corvane-$version.msi" Property UpgradeCode |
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
    secure=$(msi_field "$msi" Property SecureCustomProperties)
    written=$(msiinfo export "$msi" Registry | tr -d '\r' | awk -F'\t' 'NR > 3 {
        v = $5
        while (match(v, /\[[A-Za-z_][A-Za-z0-9_.]*\]/)) { print substr(v, RSTART + 1, RLENGTH - 2); v = substr(v, RSTART + RLENGTH) }
    }' | sort -u)
    check "$(basename "$msi"): $settings_wxs properties write settings" test "$(echo "$written" | grep -c .)" = "$settings_wxs"
    unlisted=$(for p in $written; do echo ";$secure;" | grep -q ";$p;" || echo "$p"; done)
    check "$(basename "$msi"): each of them in SecureCustomProperties${unlisted:+ (not: $(echo $unlisted))}" test -z "$unlisted"
    check "$(basename "$msi"): BIND_PASSWORD secure" eval 'echo ";$secure;" | grep -q ";BIND_PASSWORD;"'
    hidden=$(msi_field "$msi" Property MsiHiddenProperties)
    check "$(basename "$msi"): BIND_PASSWORD and the deferred action's data hidden" \
        eval 'echo ";$hidden;" | grep -q ";BIND_PASSWORD;" && echo ";$hidden;" | grep -q ";StoreBindPasswordAction;"'
    # The actions that store the password and set and remove the store's folder: deferred (1024),
    # as SYSTEM (2048); the password's data unlogged (8192).
    for case in "StoreBindPasswordAction $((1 + 1024 + 2048 + 8192)) the password stored" \
        "LockOfflineFolder $((1 + 1024 + 2048)) the store's folders given their access lists" \
        "RemoveOfflineFolder $((1 + 1024 + 2048)) the store's folder removed"; do
        action=${case%% *} rest=${case#* }
        expected=${rest%% *} what=${rest#* }
        type=$(msi_field "$msi" CustomAction "$action")
        check "$(basename "$msi"): $what by a deferred action as SYSTEM ($action, type $type)" test "$type" = "$expected"
    done
done

# What an interrupted run left would spoil every check below.
uninstall_all
forget_settings
rm -f "$logs/installed.log"
msiexec /i "$old" SERVER=ldap1.example.org PORT=636 TLS=ldaps TIMEOUT=10 \
    ADMIN_GROUP='cn=domain-admins,ou=groups,dc=example,dc=org' USER_GROUP='cn=staff,ou=groups,dc=example,dc=org' \
    /l*v "Z:$logs/installed.log"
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
check "installed: the store's folder, empty" eval '[ -d "$offline" ] && [ -z "$(ls -A "$offline")" ]'
# Read back as Windows reads it too. Wine keeps no access list set on a file or folder: it makes
# every one from the Unix mode, so these read as a folder given none does.
plain_access=$(access_list 'C:\Program Files\Velmo\Corvane')
for case in "C:\\ProgramData\\Corvane $data_access" "C:\\ProgramData\\Corvane\\offline $store_access"; do
    folder=${case%% *} expected=${case#* }
    check "installed: $folder given its access list, as the log says" \
        grep -a -q -F "Corvane: $folder has the access list $expected." "$logs/installed.log"
    found=$(access_list "$folder")
    if [ -n "$found" ] && [ "$found" = "$plain_access" ] && [ "$found" != "$expected" ]; then
        echo "not shown: $folder's access list read back; this Wine reads every folder as $found"
    else
        check "installed: $folder's access list read back (read: $found)" test "$found" = "$expected"
    fi
done
put_store

rm -f "$logs/upgrade-refused.log"
msiexec /i "$new" TIMEOUT=abc /l*v "Z:$logs/upgrade-refused.log"
check "upgrade with TIMEOUT=abc refused: version $version and its settings kept" \
    test "$(version)" = "$version" -a "$(setting timeout)" = 0xa -a "$(settings_count)" = 6 -a -f "$installed/Corvane.dll"
check "upgrade with TIMEOUT=abc refused: the reason in the log" grep -a -q "TIMEOUT must be" "$logs/upgrade-refused.log"
check "upgrade with TIMEOUT=abc refused: the store kept" store_kept

msiexec /i "$new"
check "upgraded in place: version $newer, one product" test "$(version)" = "$newer"
check "upgraded: the files" test -f "$installed/Corvane.dll" -a -f "$installed/logonhost.exe"
check "upgraded without properties: the settings kept" test "$(setting server)" = ldap1.example.org -a "$(settings_count)" = 6
# Not here: the store kept by an upgrade. Wine's RemoveExistingProducts uninstalls the old version
# with REMOVE=ALL alone, without the UPGRADINGPRODUCTCODE Windows sets, and so removes the store;
# the removal Windows makes is tried below.
check "upgraded: the store's folder" test -d "$offline"
put_store

msiexec /x "$new"
check "uninstalled: the files gone" test ! -e "$installed/Corvane.dll" -a ! -e "$installed/logonhost.exe"
check "uninstalled: no empty Velmo folder" no_empty_velmo
check "uninstalled: no product left" eval 'test -z "$(version)" && ! registered'
check "uninstalled: the settings kept" test "$(settings_count)" = 6
check "uninstalled: the store's folder and its files gone, no empty Corvane folder in ProgramData" \
    eval '[ ! -e "$offline" ] && no_empty_data'

# The old version's removal by a major upgrade, as Windows makes it: the store stays.
msiexec /i "$old"
put_store
upgrading=$(msi_field "$work/Corvane-$newer.msi" Property ProductCode)
msiexec /x "$old" UPGRADINGPRODUCTCODE="$upgrading"
check "removed for an upgrade: the product gone, the store kept" eval 'test -z "$(version)" && store_kept'
rm -rf "$data"

forget_settings
msiexec /i "$new"
check "installed without properties: the files" test -f "$installed/Corvane.dll"
check "installed without properties: no setting written" test "$(settings_count)" = 0
check "installed without properties: the store's folder" test -d "$offline"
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
    PORT=99999 PORT=65536 PORT=0 PORT=-1 PORT=+80 'PORT= 80' PORT=ldap \
    SCHEMA=bogus SCHEMA=rfc2307x SCHEMA=rfc 'SCHEMA=ad ' SCHEMA=activedirectory \
    NESTING=-1 NESTING=4294967296 NESTING=99999999999 NESTING=abc NESTING=5abc 'NESTING= 1' NESTING=+1 NESTING=1.5 \
    AD_GROUPS=chain AD_GROUPS=tokens AD_GROUPS=in-chain 'AD_GROUPS=token ' \
    OFFLINE_DAYS=366 OFFLINE_DAYS=-1 OFFLINE_DAYS=+7 'OFFLINE_DAYS= 7' OFFLINE_DAYS=7.5 OFFLINE_DAYS=7d \
    OFFLINE_USERS=0 OFFLINE_USERS=51 OFFLINE_USERS=-0 OFFLINE_USERS=+10 'OFFLINE_USERS=10 ' OFFLINE_USERS=ten \
    OFFLINE_ATTEMPTS=4294967296 OFFLINE_ATTEMPTS=99999999999 OFFLINE_ATTEMPTS=-1 OFFLINE_ATTEMPTS=+5 \
    'OFFLINE_ATTEMPTS= 5' OFFLINE_ATTEMPTS=0x5 OFFLINE_ATTEMPTS=5x \
    BIND_DN=cn=reader,dc=example,dc=org; do
    n=$((n + 1))
    log=$logs/refused-$n.log
    rm -f "$log"
    velmo_before=$([ -d "$velmo" ] && echo yes)
    msiexec /i "$old" "$assignment" SERVER=ldap1.example.org /l*v "Z:$log"
    status=$?
    property=${assignment%%=*}
    check "refused: $assignment (exit status $status)" eval '[ $status -ne 0 ] && [ ! -e "$installed" ] &&
        { [ -n "$velmo_before" ] || [ ! -e "$velmo" ]; } && [ ! -e "$data" ] && [ "$(settings_count)" = 0 ] &&
        [ -z "$(version)" ] && ! registered'
    check "refused: $assignment, the reason in the log" grep -a -q -e "$property must be" -e "$property needs" "$log"
    uninstall_all # had it been accepted
    forget_settings
done

# The edge values of the layout's and the offline logons' properties, read back with their types;
# NESTING and OFFLINE_ATTEMPTS are every DWORD, which the plug-in reads.
for case in "SCHEMA=RFC2307bis NESTING=0 AD_GROUPS=IN_CHAIN OFFLINE_DAYS=0 OFFLINE_USERS=1 OFFLINE_ATTEMPTS=0|\
schema=REG_SZ:RFC2307bis nesting=REG_DWORD:0x0 ad_groups=REG_SZ:IN_CHAIN \
offline_days=REG_DWORD:0x0 offline_users=REG_DWORD:0x1 offline_attempts=REG_DWORD:0x0" \
    "SCHEMA=Ad NESTING=4294967295 AD_GROUPS=Token OFFLINE_DAYS=365 OFFLINE_USERS=50 OFFLINE_ATTEMPTS=4294967295|\
schema=REG_SZ:Ad nesting=REG_DWORD:0xffffffff ad_groups=REG_SZ:Token \
offline_days=REG_DWORD:0x16d offline_users=REG_DWORD:0x32 offline_attempts=REG_DWORD:0xffffffff" \
    "SCHEMA=rfc2307 NESTING=007 OFFLINE_DAYS=030 OFFLINE_USERS=09 OFFLINE_ATTEMPTS=0005|\
schema=REG_SZ:rfc2307 nesting=REG_DWORD:0x7 \
offline_days=REG_DWORD:0x1e offline_users=REG_DWORD:0x9 offline_attempts=REG_DWORD:0x5"; do
    assignments=${case%%|*} expected=${case#*|}
    msiexec /i "$old" $assignments
    found=
    for pair in $expected; do found="$found ${pair%%=*}=$(setting_type "${pair%%=*}"):$(setting "${pair%%=*}")"; done
    check "accepted: $assignments (read back:$found)" test "$found" = " $expected" -a -f "$installed/Corvane.dll"
    msiexec /x "$old"
    forget_settings
done

# An Active Directory installation. The password goes in the package's Property table, where a
# transform or a Group Policy package puts it (msitools makes no transforms): never on msiexec's
# command line. The search account is one that slapd_noanon, which refuses anonymous binds, knows.
. "$CORVANE_PORTS_FILE"
password=alice-pw account=uid=alice,ou=people,dc=example,dc=org
packaged() { # PASSWORD OUT_MSI: the package with BIND_PASSWORD in its Property table
    cp "$work/Corvane-$version.msi" "$2" &&
        msibuild "$2" -q "INSERT INTO Property (Property, Value) VALUES ('BIND_PASSWORD', '$1')"
}
packaged "$password" "$work/with-password.msi"
packaged wrong-pw "$work/with-wrong-password.msi"
# Every process's command line, as often as the shell can look, while msiexec runs.
watch_command_lines() { # OUT
    : >"$1.run"
    while [ -e "$1.run" ]; do cat /proc/[0-9]*/cmdline 2>/dev/null | tr '\0' '\n'; done >"$1" &
}
stop_watching() { rm -f "$1.run"; wait; }
ad_log=$logs/ad.log ad_lines=$logs/ad-command-lines.txt
rm -f "$ad_log"
watch_command_lines "$ad_lines"
msiexec /i "Z:$work/with-password.msi" SCHEMA=ad SERVER=127.0.0.1 PORT="$CORVANE_NOANON_PORT" TIMEOUT=5 \
    BIND_DN="$account" DOMAIN='EXAMPLE example.org' MEMBER_OF=memberOf NESTING=2 AD_GROUPS=in_chain \
    BASE_DN=ou=groups,dc=example,dc=org USER_CONTAINER=ou=people,dc=example,dc=org /l*v "Z:$ad_log"
status=$?
stop_watching "$ad_lines"
check "AD installation (exit status $status)" test $status -eq 0 -a -f "$installed/Corvane.dll"
for case in "schema REG_SZ ad" "domain REG_SZ EXAMPLE example.org" "bind_dn REG_SZ $account" "nesting REG_DWORD 0x2" \
    "member_of REG_SZ memberOf" "ad_groups REG_SZ in_chain"; do
    name=${case%% *} rest=${case#* }
    type=${rest%% *} value=${rest#* }
    check "AD installation: $name as $type, $value" test "$(setting_type "$name")" = "$type" -a "$(setting "$name")" = "$value"
done
check "AD installation: the password stored as a REG_BINARY blob" eval \
    'WINEDEBUG=-all "$run" reg query "$key\\Secret" /v bind_password 2>/dev/null | grep -q "bind_password *REG_BINARY"'
check "AD installation: the password not in the log" eval '[ -s "$ad_log" ] && ! grep -a -q -F "$password" "$ad_log"'
check "AD installation: the log says it was stored" grep -a -q "search account password was stored" "$ad_log"
# The deferred action runs in a process of its own ("msiexec -Embedding" under Wine): the watch
# must have seen it for its absence of the password to mean anything.
check "AD installation: the custom action's process seen" grep -a -q -e '-Embedding' "$ad_lines"
check "AD installation: the password on no command line" eval '! grep -a -q -F "$password" "$ad_lines"'
# The installed corvane-admin binds as the search account with what it decrypts.
check_out=$(WINEDEBUG=-all "$run" "$installed/corvane-admin.exe" check 2>&1 | tr -d '\r')
check "AD installation: corvane-admin check binds with the stored password" eval \
    'printf "%s\n" "$check_out" | grep -q "search account.s bind accepted"'

# BIND_DN alone is accepted once a password is stored; the stored one stays.
msiexec /x "$old"
msiexec /i "$old" BIND_DN="$account"
check "BIND_DN without BIND_PASSWORD, a password stored: accepted" test -f "$installed/Corvane.dll" -a "$(setting bind_dn)" = "$account"
msiexec /x "$old"

# A wrong password replaces the stored one: check's bind is refused (so the bind above was no accident).
msiexec /i "Z:$work/with-wrong-password.msi" BIND_DN="$account"
check_out=$(WINEDEBUG=-all "$run" "$installed/corvane-admin.exe" check 2>&1 | tr -d '\r')
check "another password stored over it: check's bind refused" eval \
    'printf "%s\n" "$check_out" | grep -q "password refused (LDAP error 49"'
msiexec /x "$old"
forget_settings

# Refused with a password given: nothing stored, and the password in neither the log nor a command line.
refused_log=$logs/refused-password.log refused_lines=$logs/refused-command-lines.txt
rm -f "$refused_log"
watch_command_lines "$refused_lines"
msiexec /i "Z:$work/with-password.msi" BIND_DN="$account" SCHEMA=bogus /l*v "Z:$refused_log"
status=$?
stop_watching "$refused_lines"
check "refused with a password (exit status $status): nothing installed or stored" eval '[ $status -ne 0 ] &&
    [ ! -e "$installed" ] && [ -z "$(version)" ] && ! WINEDEBUG=-all "$run" reg query "$key" >/dev/null 2>&1'
check "refused with a password: the reason in the log" grep -a -q "SCHEMA must be" "$refused_log"
check "refused with a password: the password not in the log" eval '[ -s "$refused_log" ] && ! grep -a -q -F "$password" "$refused_log"'
check "refused with a password: the password on no command line" eval '! grep -a -q -F "$password" "$refused_lines"'
uninstall_all
forget_settings

[ $failures -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
