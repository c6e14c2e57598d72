#!/bin/sh
# Writes wow6432node/NAME.reg for each NAME.reg beside this script: the same settings under
# HKEY_LOCAL_MACHINE\SOFTWARE\WOW6432Node\Velmo\Corvane, which is where the key Corvane reads (in
# the 32-bit view) is for 64-bit regedit, reg without /reg:32 and Group Policy Preferences.
# A variant differs from its sample in its key path and in the note at its top, nothing else.
#   make-wow6432node.sh           write the variants
#   make-wow6432node.sh --check   write nothing; fail when a variant is not what would be written,
#                                 or a sample lacks Windows line ends or its note
set -eu
here=$(cd "$(dirname "$0")" && pwd)
case "${1:-}" in
--check) check=yes ;;
"") check=no ;;
*) echo "usage: make-wow6432node.sh [--check]" >&2; exit 2 ;;
esac

header='Windows Registry Editor Version 5.00'
key='HKEY_LOCAL_MACHINE\SOFTWARE\Velmo\Corvane'
wow_key='HKEY_LOCAL_MACHINE\SOFTWARE\WOW6432Node\Velmo\Corvane'

# The note each sample starts with (after the header and a blank line), and its variant's.
sample_note() {
    cat <<EOF
; For the 32-bit registry view, the one Corvane reads. Import it as an administrator:
;     on 64-bit Windows:  reg import $1 /reg:32
;     on 32-bit Windows:  reg import $1
; or, on 32-bit Windows only, open it with regedit (a double-click). On 64-bit Windows regedit
; and reg import without /reg:32 write to the 64-bit view, where Corvane never reads: for them
; and for Group Policy Preferences, use wow6432node\\$1 instead.
EOF
}
variant_note() {
    cat <<EOF
; For 64-bit Windows only: the key Corvane reads (in the 32-bit registry view) as 64-bit programs
; see it, $wow_key. Import it as an administrator
; with the 64-bit regedit (a double-click) or with
;     reg import $1
; Group Policy Preferences take the same key and values. On 32-bit Windows, where no such key is
; read, use ..\\$1 instead.
EOF
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "make-wow6432node: $*" >&2; failures=$((failures + 1)); }

[ "$check" = yes ] || mkdir -p "$here/wow6432node"
for sample in "$here"/*.reg; do
    name=$(basename "$sample")
    last=$(tail -c 1 "$sample" | od -An -c | tr -d ' ')
    if LC_ALL=C awk '!/\r$/ { bad = 1 } END { exit !bad }' "$sample" || [ "$last" != '\n' ]; then
        fail "$name: not every line ends in CR LF"
        continue
    fi
    tr -d '\r' <"$sample" >"$work/sample"
    sample_note "$name" >"$work/note"
    notes=$(wc -l <"$work/note")
    { echo "$header"; echo; cat "$work/note"; echo; } >"$work/top"
    if ! head -n $((notes + 3)) "$work/sample" | cmp -s - "$work/top"; then
        fail "$name: does not start with the header, a blank line, the view note and a blank line"
        continue
    fi
    # Key lines ([KEY] or [-KEY]) name Corvane's key or one under it, and only those change.
    if grep '^\[' "$work/sample" | grep -v -F -e "[$key]" -e "[-$key]" -e "[$key\\" -e "[-$key\\" | grep -q .; then
        fail "$name: a key other than $key"
        continue
    fi
    {
        echo "$header"
        echo
        variant_note "$name"
        # Through the environment: awk -v would take the backslashes for escapes.
        tail -n +$((notes + 3)) "$work/sample" | key="$key" wow="$wow_key" awk '
            /^\[/ { k = ENVIRON["key"]; at = index($0, k)
                    $0 = substr($0, 1, at - 1) ENVIRON["wow"] substr($0, at + length(k)) }
            { print }'
    } | sed 's/$/\r/' >"$work/variant"
    if [ "$check" = yes ]; then
        cmp -s "$work/variant" "$here/wow6432node/$name" ||
            fail "wow6432node/$name: not what its sample makes (run samples/make-wow6432node.sh)"
    else
        cp "$work/variant" "$here/wow6432node/$name"
    fi
done
# A variant whose sample is gone would still ship.
for variant in "$here"/wow6432node/*.reg; do
    [ -e "$variant" ] || continue
    [ -e "$here/$(basename "$variant")" ] || fail "wow6432node/$(basename "$variant"): no such sample"
done
[ $failures -eq 0 ]
