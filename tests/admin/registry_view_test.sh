#!/bin/sh
# The samples and the registry views, as an administrator imports them with reg.
#   registry_view_test.sh win32 BIN_DIR
#       in the build's 32-bit prefix (ctest's): the variants are in step with their samples; each
#       sample imports with its Windows line ends and comments, and its variant holds the same
#       values; corvane-admin check reads an imported sample
#   registry_view_test.sh win64 BIN_DIR PREFIX
#       in a 64-bit prefix of its own, made at PREFIX once: what reg import writes with and without
#       /reg:32, the variants, and what corvane-admin check says of each. Exit status 77 (skipped)
#       where Wine has no 64-bit loader (Debian's wine64)
set -u
mode=$1 bin=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
samples=$root/samples
key='HKLM\SOFTWARE\Velmo\Corvane'
wow_key='HKLM\SOFTWARE\WOW6432Node\Velmo\Corvane'
view_line='settings read from HKLM\SOFTWARE\Velmo\Corvane (the 32-bit view, as Corvane reads them)'
failures=0

pass() { echo "ok: $1"; }
fail() {
    echo "FAIL: $1"
    [ $# -lt 2 ] || printf '%s\n' "$2" | sed 's/^/    /'
    failures=$((failures + 1))
}
# WHAT EXPECTED_STATUS STATUS OUTPUT [TEXT...]: the status, and each TEXT (a leading ! for one that
# must not be there) in the output.
check() {
    what=$1 want=$2 got=$3 out=$4
    shift 4
    ok=yes
    [ "$got" = "$want" ] || ok=no
    for text in "$@"; do
        case $text in
        !*) ! printf '%s\n' "$out" | grep -qF -- "${text#!}" || ok=no ;;
        *) printf '%s\n' "$out" | grep -qF -- "$text" || ok=no ;;
        esac
    done
    if [ $ok = yes ]; then pass "$what"; else fail "$what: status $got (want $want), output:" "$out"; fi
}
# The values under a key as reg query lists them, sorted, without the key's own line; nothing
# (and status 1) when there is no such key.
values_of() { # REG_COMMAND... KEY [/reg:NN]
    listing=$("$@" 2>/dev/null) || return 1
    printf '%s\n' "$listing" | tr -d '\r' | grep -v -e '^$' -e '^HKEY_' | sort
}
# How many values a sample sets: its lines that start with a value's name.
values_in() { grep -c '^"' "$1"; }
. "${CORVANE_PORTS_FILE:?run through ctest}"
# The samples' server does not resolve: a loopback port where nothing listens fails as surely,
# and at once, wherever the test runs.
unreachable() { # [/reg:NN]
    reg add "$key" /v server /d 127.0.0.1 /f "$@" >/dev/null 2>&1
    reg add "$key" /v port /d "$CORVANE_CLOSED_PORT" /f "$@" >/dev/null 2>&1
}

if [ "$mode" = win32 ]; then
    run="$root/scripts/wine-run.sh"
    reg() { "$run" reg "$@"; }
    # A 32-bit prefix has no WOW6432Node of its own: only this test makes one.
    clean() { reg delete "$key" /f >/dev/null 2>&1; reg delete 'HKLM\SOFTWARE\WOW6432Node' /f >/dev/null 2>&1; }

    out=$(sh "$samples/make-wow6432node.sh" --check 2>&1)
    check "the variants in samples/wow6432node are what their samples make" 0 $? "$out"

    for sample in "$samples"/*.reg; do
        name=$(basename "$sample")
        clean
        out=$(reg import "Z:$sample" /reg:32 2>&1)
        check "$name: reg import /reg:32" 0 $? "$out"
        ours=$(values_of reg query "$key" /reg:32)
        count=$(printf '%s' "$ours" | grep -c .)
        [ "$count" = "$(values_in "$sample")" ] && pass "$name: its $count values are in $key" ||
            fail "$name: $count values in $key, $(values_in "$sample") in the file:" "$ours"
        # 32-bit Windows knows no WOW6432Node: the variant lands under that name, with the same values.
        out=$(reg import "Z:$samples/wow6432node/$name" 2>&1)
        check "wow6432node/$name: reg import" 0 $? "$out"
        theirs=$(values_of reg query "$wow_key")
        [ "$ours" = "$theirs" ] && pass "wow6432node/$name: the same values as $name" ||
            fail "wow6432node/$name: other values than $name:" "$theirs"
    done

    clean
    reg import "Z:$samples/openldap-posix.reg" /reg:32 >/dev/null 2>&1
    unreachable /reg:32
    out=$("$run" "$bin/corvane-admin.exe" check 2>&1)
    check "check reads an imported sample" 1 $? "$out" "$view_line" "no server completed the session's bind" "!not set" \
        "!does not exist" "!64-bit" "!WOW6432Node" "!warning: HKLM" "!not a setting Corvane reads"
    clean
    [ $failures -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
    echo "all passed"
    exit 0
fi

[ "$mode" = win64 ] || { echo "usage: registry_view_test.sh win32|win64 BIN_DIR [PREFIX]" >&2; exit 2; }
prefix=$3
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
if [ ! -x "$wine64" ]; then
    echo "skipped: no 64-bit Wine loader (wine64, Debian's package wine64), so no 64-bit prefix"
    exit 77
fi
export WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all
# The programs of this prefix, and its wineserver, end with the test; no other prefix's.
trap 'wineserver -k 2>/dev/null; wineserver -w 2>/dev/null' EXIT
if [ ! -f "$prefix/.corvane-ready" ]; then
    started=$(date +%s)
    if ! "$root/scripts/wine-prefix.sh" "$prefix" win64; then
        fail "no 64-bit prefix at $prefix"
        exit 1
    fi
    echo "a 64-bit prefix made in $(($(date +%s) - started)) s"
fi
# reg as an administrator's console runs it on 64-bit Windows: the 64-bit one.
reg() { "$wine64" reg "$@"; }
admin_check() { wine "$bin/corvane-admin.exe" check 2>&1; }
clean() {
    reg delete "$key" /f >/dev/null 2>&1
    reg delete "$key" /reg:32 /f >/dev/null 2>&1
}
sample=$samples/openldap-posix.reg
variant=$samples/wow6432node/openldap-posix.reg
values=$(values_in "$sample") # not $want: check() sets that
note='on this 64-bit Windows, the 64-bit regedit shows them as HKLM\SOFTWARE\WOW6432Node\Velmo\Corvane'
only64='settings found only in the 64-bit view (HKLM\SOFTWARE\Velmo\Corvane as 64-bit programs see it), where Corvane never reads: import them with reg import FILE /reg:32'

# With /reg:32: the 32-bit view, which the 64-bit reg shows as WOW6432Node, where Corvane reads.
clean
out=$(reg import "Z:$sample" /reg:32 2>&1)
check "reg import /reg:32" 0 $? "$out"
in32=$(values_of reg query "$key" /reg:32)
in_wow=$(values_of reg query "$wow_key")
count=$(printf '%s' "$in_wow" | grep -c .)
[ "$count" = "$values" ] && [ "$in_wow" = "$in32" ] && pass "/reg:32: the $values values are in $wow_key" ||
    fail "/reg:32: $count values in $wow_key (want $values, as in the 32-bit view):" "$in_wow"
values_of reg query "$key" >/dev/null && fail "/reg:32: the 64-bit view has the key too" ||
    pass "/reg:32: nothing in the 64-bit view"
unreachable /reg:32
out=$(admin_check)
check "check after /reg:32" 1 $? "$out" "$view_line" "$note" "no server completed the session's bind" "!not set" "!does not exist" \
    "!64-bit view" "!warning: HKLM" "!not a setting Corvane reads"

# Without /reg:32: the 64-bit view, where Corvane never reads.
clean
out=$(reg import "Z:$sample" 2>&1)
check "reg import (64-bit)" 0 $? "$out"
in64=$(values_of reg query "$key")
count=$(printf '%s' "$in64" | grep -c .)
[ "$count" = "$values" ] && pass "64-bit: the $values values are in the 64-bit view" ||
    fail "64-bit: $count values in the 64-bit view (want $values):" "$in64"
values_of reg query "$wow_key" >/dev/null && fail "64-bit: $wow_key has the key too" ||
    pass "64-bit: nothing in $wow_key"
out=$(admin_check)
check "check warns of settings only in the 64-bit view" 1 $? "$out" "$view_line" "$note" "problem: $key: $only64" \
    "the settings key does not exist" "2 problems"

# The variant, with the 64-bit reg: where Corvane reads, the same values as /reg:32 put there.
clean
out=$(reg import "Z:$variant" 2>&1)
check "reg import wow6432node/openldap-posix.reg (64-bit)" 0 $? "$out"
landed=$(values_of reg query "$key" /reg:32)
[ "$landed" = "$in32" ] && pass "the variant's values are in the 32-bit view, as with /reg:32" ||
    fail "the variant's values in the 32-bit view differ from /reg:32's:" "$landed"
values_of reg query "$key" >/dev/null && fail "the variant: the 64-bit view has the key too" ||
    pass "the variant: nothing in the 64-bit view"
unreachable /reg:32
out=$(admin_check)
check "check after the variant" 1 $? "$out" "$view_line" "!not set" "!64-bit view" "!warning: HKLM" "!not a setting Corvane reads"

# Both views: the same settings are no news; other ones are, but Corvane works with its own.
reg import "Z:$sample" >/dev/null 2>&1
unreachable
out=$(admin_check)
check "check with the same settings in both views" 1 $? "$out" "$view_line" "!64-bit view" "!warning: HKLM" "!not a setting Corvane reads"
reg add "$key" /v server /d ldap9.example.org /f >/dev/null 2>&1
out=$(admin_check)
check "check with other settings in the 64-bit view" 1 $? "$out" "warning: $key: the 64-bit view" \
    "which Corvane never reads" "!settings found only" "1 problem"

clean
[ $failures -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "all passed"
