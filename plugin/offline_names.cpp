/*
 * Finds a cached entry by typed name or by DN, scanning the entries and passing over those made
 * under other directory settings. The name search runs once per kind of name, and its two failure
 * codes decide whether the second run happens; callers see only an index or -1.
 */
#include "offline_names.h"

#include <wchar.h>

namespace {

bool SameName(const WCHAR *held, const WCHAR *typed)
{
    // Ordinal comparison ignores case without depending on the user's locale.
    return held && typed && CompareStringOrdinal(held, -1, typed, -1, TRUE) == CSTR_EQUAL;
}

// The one entry of `directory` whose name (principal or account) equals `typed`; -1 for none,
// -2 for more than one.
int FindByName(const OfflineEntries &entries, const DirectoryIdentity &directory, const WCHAR *typed,
               bool principal)
{
    int found = -1;
    for (ULONG i = 0; typed && i < entries.Count(); ++i) {
        const OfflineEntry &entry = entries.At(i);
        const WCHAR *held = principal ? entry.principalName.get() : entry.accountName.get();
        if (!SameDirectory(entry.directory, directory) || !SameName(held, typed))
            continue;
        if (found != -1)
            return -2;
        found = static_cast<int>(i);
    }
    return found;
}

} // namespace

int FindOfflineEntry(const OfflineEntries &entries, const DirectoryIdentity &directory, const AccountSearches &names)
{
    int found = FindByName(entries, directory, names.principalName.get(), true);
    // Only -1 leads on to the account name. If two entries hold the principal name, the result is
    // -2 and the search ends there.
    if (found == -1)
        found = FindByName(entries, directory, names.accountName.get(), false);
    return found < 0 ? -1 : found;
}

int FindOfflineEntryByDn(const OfflineEntries &entries, const DirectoryIdentity &directory, const WCHAR *userDn)
{
    for (ULONG i = 0; userDn && i < entries.Count(); ++i) {
        const OfflineEntry &entry = entries.At(i);
        // Letter case counts here, unlike in the name search.
        if (SameDirectory(entry.directory, directory) && entry.userDn && wcscmp(entry.userDn.get(), userDn) == 0)
            return static_cast<int>(i);
    }
    return -1;
}
