#include "dn_scope.h"

#include <wchar.h>

namespace {

bool SameIgnoringCase(const WCHAR *a, const WCHAR *b, size_t units)
{
    return CompareStringOrdinal(a, static_cast<int>(units), b, static_cast<int>(units), TRUE) == CSTR_EQUAL;
}

} // namespace

bool IsWithinBase(const WCHAR *dn, const WCHAR *base)
{
    if (!base || !*base)
        return true;
    if (!dn)
        return false;
    const size_t dnUnits = wcslen(dn), baseUnits = wcslen(base);
    if (dnUnits < baseUnits || !SameIgnoringCase(dn + dnUnits - baseUnits, base, baseUnits))
        return false;
    if (dnUnits == baseUnits)
        return true;
    const WCHAR *comma = dn + dnUnits - baseUnits - 1;
    if (*comma != L',')
        return false;
    // "cn=a\,ou=groups" holds no RDN boundary: the comma is a value's, escaped by an odd run of
    // backslashes.
    size_t backslashes = 0;
    for (const WCHAR *p = comma; p > dn && p[-1] == L'\\'; --p)
        ++backslashes;
    return backslashes % 2 == 0;
}
