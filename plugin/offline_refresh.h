// The renewal of a user's offline entry after an allowed online logon. Its verifier costs a fifth
// of a second to a second, which the logon must not wait for: it is made on a thread of Corvane's
// own, below normal priority, which holds its own reference to the DLL (as the opening threads
// do) and its own copy of the password, wiped once the verifier is made.
#pragma once

#include "offline_entry.h"

// Renewals that may run at once; one more is dropped, and the user's entry stays as it was: its
// groups, time and verifier change together or not at all.
constexpr LONG kMaxOfflineRefreshes = 2;

// Hands `entry` (all but its verifier) over to a new thread, which makes the verifier of
// `password` and stores the entry (StoreOfflineEntry, within `users`). False when the entry was
// dropped: two renewals running, no memory, no thread.
bool RefreshOfflineEntryLater(OfflineEntry &&entry, const WCHAR *password, DWORD users);
