/*
 * Checks names by hand-written scanning, with no directory asked and nothing allocated. For a DN,
 * IsDnSyntax moves one pointer through the text: AttributeType and AttributeValue each take it by
 * reference, leave it on the first character they did not consume, and the caller checks what
 * stands there. The other two functions judge the two account name forms a bind can use instead of
 * a DN.
 */
#include "dn_syntax.h"

#include <wchar.h>

namespace {

bool IsAlpha(WCHAR c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
bool IsDigit(WCHAR c) { return c >= L'0' && c <= L'9'; }
bool IsHex(WCHAR c) { return IsDigit(c) || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'); }
// Characters that a value must escape wherever they stand (RFC 4514, 2.4).
bool IsSpecial(WCHAR c) { return c == L'"' || c == L'+' || c == L',' || c == L';' || c == L'<' || c == L'>'; }

// attributeType: a descr (ALPHA *(ALPHA / DIGIT / "-")) or a numericoid.
bool AttributeType(const WCHAR *&p)
{
    if (IsAlpha(*p)) {
        // Stops at the first character that cannot belong to the name, for "cn=x" at the =, which
        // IsDnSyntax then requires.
        while (IsAlpha(*p) || IsDigit(*p) || *p == L'-')
            ++p;
        return true;
    }
    if (!IsDigit(*p))
        return false;
    for (;;) {
        // "2.05" fails here, since 0 is followed by 5; "2.0" passes, since a lone 0 is a number of
        // its own.
        if (*p == L'0' && IsDigit(p[1]))
            return false; // no leading zeros in an OID's numbers
        while (IsDigit(*p))
            ++p;
        if (*p != L'.')
            return true;
        ++p;
        if (!IsDigit(*p))
            return false;
    }
}

bool AttributeValue(const WCHAR *&p, const char *&why)
{
    if (*p == L'#') { // hexstring: the BER encoding of the value
        ++p;
        const WCHAR *start = p;
        // Takes whole pairs only: "#123" consumes 12 and stops at 3, which is neither the end nor
        // a separator, so it is refused below. A lone # leaves p at start and is refused too.
        while (IsHex(p[0]) && IsHex(p[1]))
            p += 2;
        if (p == start || (*p && *p != L',' && *p != L'+')) {
            why = "a value starting with # must be hex pairs (or escape the #: \\#)";
            return false;
        }
        return true;
    }
    if (*p == L' ') {
        why = "a value starts with a blank (escape it: \\ , or remove it)";
        return false;
    }
    const WCHAR *start = p;
    WCHAR last = 0;
    bool lastEscaped = false;
    while (*p && *p != L',' && *p != L'+') {
        if (*p == L'\\') {
            // The hex pair is tried first and takes three characters, as \2C for a comma; an
            // escaped character takes two. p[2] is looked at just when p[1] is a hex digit, so a
            // backslash at the text's end reads nothing past the terminator.
            if (IsHex(p[1]) && IsHex(p[2])) {
                p += 3;
            } else if (p[1] == L' ' || p[1] == L'"' || p[1] == L'#' || p[1] == L'+' || p[1] == L',' ||
                       p[1] == L';' || p[1] == L'<' || p[1] == L'=' || p[1] == L'>' || p[1] == L'\\') {
                p += 2;
            } else {
                why = "a backslash that escapes nothing (write \\\\ for a backslash)";
                return false;
            }
            lastEscaped = true;
            // Forgets the character before the escape, so a value ending in an escaped blank
            // passes the check for a trailing blank after the loop.
            last = 0;
            continue;
        }
        // The loop's condition has already taken out the comma, the plus sign and the terminator,
        // which leaves the four characters the message names.
        if (IsSpecial(*p) || *p == 0) {
            why = "a character that must be escaped in a value (\" ; < >)";
            return false;
        }
        last = *p++;
        lastEscaped = false;
    }
    if (p == start) {
        why = "an empty value";
        return false;
    }
    if (last == L' ' && !lastEscaped) {
        why = "a value ends with a blank (escape it or remove it)";
        return false;
    }
    return true;
}

} // namespace

bool IsDnSyntax(const WCHAR *dn, const char *&why)
{
    const WCHAR *p = dn;
    if (!*p) {
        why = "empty";
        return false;
    }
    for (;;) {
        // One attributeTypeAndValue.
        if (!AttributeType(p)) {
            why = "an attribute name is missing or malformed (cn=..., ou=..., dc=...)";
            return false;
        }
        if (*p != L'=') {
            why = *p == L' ' ? "a blank before =" : "an = is missing after an attribute name";
            return false;
        }
        ++p;
        if (!AttributeValue(p, why))
            return false;
        if (!*p)
            return true;
        // A DN that ends in a separator, as "dc=com,", comes round again with p on the terminator
        // and fails for want of an attribute name.
        ++p; // ',' or '+'
        if (*p == L' ') {
            why = "a blank after a comma or +: the directory's DNs have none";
            return false;
        }
    }
}

bool IsUserPrincipalName(const WCHAR *name)
{
    const WCHAR *at = wcschr(name, L'@');
    if (!at || at == name)
        return false;
    // The name part as an account name may be: no blank at either end, nothing a DN is made of.
    if (name[0] == L' ' || at[-1] == L' ' || wcscspn(name, L"=,+;\\\"<>") < static_cast<size_t>(at - name))
        return false;
    const WCHAR *p = at + 1;
    for (;;) {
        const WCHAR *label = p;
        while (IsAlpha(*p) || IsDigit(*p) || *p == L'-')
            ++p;
        // Refuses an empty label and a hyphen at either end of one. "a@b..c" and "a@b." fail here
        // because p has not moved from label; a single label without a dot, as in "a@b", passes.
        if (p == label || *label == L'-' || p[-1] == L'-')
            return false;
        if (!*p)
            return true;
        // Whatever ends a label must be the terminator or a dot, so a second @ is refused here.
        if (*p++ != L'.')
            return false;
    }
}

bool IsDownLevelLogonName(const WCHAR *name)
{
    const WCHAR *slash = wcschr(name, L'\\');
    // For EXAMPLE\reader slash - name is 7. The test of slash[1] also guarantees an account of at
    // least one character, which the look at its last character further down needs.
    if (!slash || slash == name || slash - name > 15 || !slash[1])
        return false;
    // What neither a NetBIOS name nor an account name may hold, blanks at either end included.
    for (const WCHAR *p = name; p < slash; ++p)
        if (*p < L' ' || wcschr(L"/:*?\"<>|", *p))
            return false;
    const WCHAR *account = slash + 1;
    if (name[0] == L' ' || slash[-1] == L' ' || account[0] == L' ' || account[wcslen(account) - 1] == L' ')
        return false;
    for (const WCHAR *p = account; *p; ++p)
        if (*p < L' ' || wcschr(L"\"/\\[]:;|=,+*?<>@", *p))
            return false;
    return true;
}
