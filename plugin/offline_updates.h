// The changes a logon makes to the offline store. Each takes the store's lock for at most
// `waitMs`, reads the store, changes it and writes it whole; false when the lock could not be had
// or the store could not be written, and then the store is as it was.
#pragma once

#include "account_name.h"
#include "offline_entry.h"

// Counts one wrong password against the entry of `userDn` made at `madeAt`, before its verifier
// is checked, so that logons checking at the same time can never together pass `attempts`. False
// also when the entry is gone, was renewed since, or has no attempt left: the logon refuses.
bool ReserveOfflineAttempt(const DirectoryIdentity &directory, const WCHAR *userDn, ULONGLONG madeAt, DWORD attempts,
                           DWORD waitMs);

// The password was right after all: the entry allows `attempts` wrong ones again.
bool ClearOfflineAttempts(const DirectoryIdentity &directory, const WCHAR *userDn, ULONGLONG madeAt, DWORD waitMs);

// Removes the entries of `directory` with the DN `userDn` (when given) and the one the names find;
// their DNs go to `removed`, when given (corvane-admin names them). A store that does not read is
// left as it is: it holds nothing that could be used.
bool ForgetOfflineUser(const DirectoryIdentity &directory, const WCHAR *userDn, const AccountSearches &names,
                       DWORD waitMs, DnList *removed = nullptr);

// Puts `entry` in place of the user's entry (same directory and DN), unless the one held was made
// later, with no wrong password counted; past `users` the entries whose online logon is oldest
// are dropped. Not done when a removal was made in this process since `removalsSeen`
// (OfflineRemovals): the entry could be one the removal was meant to take away.
bool StoreOfflineEntry(OfflineEntry &&entry, DWORD users, LONG removalsSeen, DWORD waitMs);

// How many removals this process has made of the store's entries so far.
LONG OfflineRemovals();

// The wait for the store's lock within a logon: the store is written in milliseconds, so a lock
// held longer is held by a process that hangs.
constexpr DWORD kOfflineLockWaitMs = 5000;
