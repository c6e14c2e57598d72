#!/bin/sh
# Runs trace_wizard_saves.exe under Wine's relay trace of the registry writes and checks the
# order in which the wizard writes its values, each created, set, flushed and closed in turn.
#   writer_trace_test.sh BIN_DIR TRACE_FILE
set -eu
bin=$1 trace=$2
here=$(dirname "$0")
run="$here/../../scripts/wine-run.sh"
calls='advapi32.RegCreateKeyExA;advapi32.RegSetValueExA;advapi32.RegFlushKey;advapi32.RegCloseKey'

WINEDEBUG=-all "$run" reg delete 'HKLM\SOFTWARE\Velmo\quorvine' /f >/dev/null 2>&1 || true
WINEDEBUG=-all "$run" reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /d "$calls" /f >/dev/null 2>&1
status=0
WINEDEBUG=+relay "$run" "$bin/trace_wizard_saves.exe" >"$trace.out" 2>"$trace" || status=$?
WINEDEBUG=-all "$run" reg delete 'HKCU\Software\Wine\Debug' /v RelayInclude /f >/dev/null 2>&1 || true
WINEDEBUG=-all "$run" reg delete 'HKLM\SOFTWARE\Velmo\quorvine' /f >/dev/null 2>&1 || true
cat "$trace.out"
[ $status -eq 0 ] || { echo "trace_wizard_saves.exe failed ($status)"; exit 1; }

# The program's own calls: those that return into its image.
dump=$(i686-w64-mingw32-objdump -p "$bin/trace_wizard_saves.exe")
base=$(printf '%s\n' "$dump" | awk '$1 == "ImageBase" { print $2 }')
size=$(printf '%s\n' "$dump" | awk '$1 == "SizeOfImage" { print $2 }')
got=$(awk -v base_hex="$base" -v size_hex="$size" '
function hex(s,    i, n) { n = 0; s = tolower(s); for (i = 1; i <= length(s); i++) n = n * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1; return n }
function fail(msg) { print "FAIL line " NR ": " msg; failures++ }
BEGIN { base = hex(base_hex); size = hex(size_hex) }
/:Call advapi32\.Reg/ {
    r = $NF; sub(/^ret=/, "", r); r = hex(r)
    if (r < base || r >= base + size) next
    fn = $0; sub(/^.*:Call advapi32\./, "", fn); sub(/\(.*/, "", fn)
    if (fn == "RegCreateKeyExA") {
        if (step != "" && step != "closed") fail("a key created before the last was closed")
        if (index($0, "(80000002,") == 0 || index($0, "\"SOFTWARE\\\\Velmo\\\\quorvine\"") == 0) fail("another key: " $0)
        step = "created"; name = "(none)"
    } else if (fn == "RegSetValueExA") {
        if (step != "created") fail("a value set outside create and flush")
        name = $0; sub(/^[^"]*"/, "", name); sub(/".*/, "", name)
        step = "set"
    } else if (fn == "RegFlushKey") {
        if (step != "set" && step != "created") fail("a flush before its value was set")
        step = "flushed"
    } else if (fn == "RegCloseKey") {
        if (step != "flushed") fail("a key closed without its flush")
        step = "closed"
        printf "%s ", name
    }
}
END { if (step != "closed") fail("the last key was not closed"); print ""; exit failures > 0 }
' "$trace")
echo "values in the order written: $got"
want="ldapServer useSSL ldapContext0 ldapMethod ldapFilter ldapServer useSSL ldapContext0 ldapMethod ldapFilter ldapServer useSSL ldapContext0 ldapPrepend ldapMethod ldapServer useSSL ldapContext0 "
[ "$got" = "$want" ] || { echo "FAIL: want $want"; exit 1; }
echo "every value created, set, flushed and closed in its turn"
