#include "account_name.h"

#include "text_conversion.h"

#include <string.h>
#include <wchar.h>

namespace {

bool IsBlank(WCHAR c) { return c == L' ' || c == L'\t'; }

// True when [name, name + length) is one of the blank-separated names in `domains`.
bool NamesTheDomain(const WCHAR *name, int length, const WCHAR *domains)
{
    if (length == 0)
        return false;
    const WCHAR *p = domains;
    while (*p) {
        while (IsBlank(*p))
            ++p;
        const WCHAR *start = p;
        while (*p && !IsBlank(*p))
            ++p;
        const int itemLength = static_cast<int>(p - start);
        if (itemLength > 0 && CompareStringOrdinal(start, itemLength, name, length, TRUE) == CSTR_EQUAL)
            return true;
    }
    return false;
}

WideText CopyUnits(const WCHAR *start, size_t length)
{
    WideText copy = AllocWideText(length + 1);
    if (copy) {
        memcpy(copy.get(), start, length * sizeof(WCHAR));
        copy.get()[length] = 0;
    }
    return copy;
}

} // namespace

WideText AccountNameForSearch(const WCHAR *typedName, const WCHAR *domains)
{
    if (!typedName)
        return nullptr;
    if (!domains)
        return CopyWideText(typedName);
    const size_t length = wcslen(typedName);
    // The down-level form first: a backslash cannot be part of an account name, while an "@" may
    // be part of a user principal name's own part.
    if (const WCHAR *slash = wcschr(typedName, L'\\')) {
        const WCHAR *account = slash + 1;
        if (!NamesTheDomain(typedName, static_cast<int>(slash - typedName), domains) || !*account)
            return nullptr;
        return CopyUnits(account, length - (account - typedName));
    }
    if (const WCHAR *at = wcsrchr(typedName, L'@')) {
        const WCHAR *suffix = at + 1;
        if (!NamesTheDomain(suffix, static_cast<int>(length - (suffix - typedName)), domains) || at == typedName)
            return nullptr;
        return CopyUnits(typedName, at - typedName);
    }
    return CopyWideText(typedName);
}

AccountSearches SearchesForTypedName(const WCHAR *typedName, bool activeDirectory, const WCHAR *domains)
{
    AccountSearches searches;
    if (!typedName)
        return searches;
    const WCHAR *at = wcsrchr(typedName, L'@');
    // The down-level form wins, as for the account name alone.
    if (!activeDirectory || wcschr(typedName, L'\\') || !at) {
        searches.accountName = AccountNameForSearch(typedName, activeDirectory ? domains : nullptr);
        return searches;
    }
    if (at == typedName || !at[1])
        return searches; // "@suffix" or "name@": no principal name, and no account either
    searches.principalName = CopyWideText(typedName);
    if (domains)
        searches.accountName = AccountNameForSearch(typedName, domains); // none for another suffix
    return searches;
}
