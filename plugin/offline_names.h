// Which cached entry a name typed names: the one the online search would have found.
#pragma once

#include "account_name.h"
#include "offline_entry.h"

// The index of the one entry made under `directory` that the names find, or -1 when none or more
// than one does. As online: the principal name first, by the entries' userPrincipalName; when no
// entry holds it, the account name by their user_attribute value; letter case aside, as the online
// confirmation takes a name that differs from the entry's only in case.
int FindOfflineEntry(const OfflineEntries &entries, const DirectoryIdentity &directory, const AccountSearches &names);

// The entry of `directory` whose DN is `userDn`, unit for unit, or -1.
int FindOfflineEntryByDn(const OfflineEntries &entries, const DirectoryIdentity &directory, const WCHAR *userDn);
