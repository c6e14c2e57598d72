// One user's cached logon, and the set of them the offline store holds.
#pragma once

#include "dn_list.h"
#include "password_verifier.h"
#include "text_blocks.h"

#include <windows.h>

// At most this many users are kept, whatever offline_users says.
constexpr ULONG kMaxOfflineUsers = 50;
// At most this many groups are kept of one logon, as a logon collects at most that many.
constexpr ULONG kMaxOfflineGroups = 1000;

// The settings a cached entry was made under: an entry is used only under the same ones.
struct DirectoryIdentity {
    WideText server, baseDn, userContainer, schema; // as the settings hold them; none: not set
};

struct OfflineEntry {
    DirectoryIdentity directory;
    WideText userDn;        // the user's entry, as the directory sent its DN
    WideText accountName;   // the value of user_attribute (sAMAccountName under ad) that named the user
    WideText principalName; // ad: the entry's userPrincipalName; none elsewhere or when it has none
    DnList groups;          // every group the online logon found, in the order found
    ULONGLONG madeAt = 0;   // the online logon's time, UTC, in FILETIME units
    DWORD wrongPasswords = 0; // wrong passwords given offline since the entry was made
    PasswordVerifier verifier;
};

// The entries of the store, in no particular order.
class OfflineEntries {
public:
    OfflineEntries() = default;
    OfflineEntries(const OfflineEntries &) = delete;
    OfflineEntries &operator=(const OfflineEntries &) = delete;

    ULONG Count() const { return count_; }
    OfflineEntry &At(ULONG index) { return entries_[index]; }
    const OfflineEntry &At(ULONG index) const { return entries_[index]; }
    // Takes the entry over, at the end; false when kMaxOfflineUsers are held.
    bool Add(OfflineEntry &&entry);
    // Removes the entry at `index`; the last one takes its place.
    void RemoveAt(ULONG index);
    void Clear();

private:
    OfflineEntry entries_[kMaxOfflineUsers];
    ULONG count_ = 0;
};

// The time the cache goes by: the system's clock, UTC, in FILETIME units (100 ns).
ULONGLONG OfflineClockNow();
constexpr ULONGLONG kFileTimeUnitsPerDay = 24ULL * 60 * 60 * 10000000;

// When the entry stops being used under offline_days `days`.
inline ULONGLONG OfflineEntryExpiry(const OfflineEntry &entry, DWORD days)
{
    return entry.madeAt + days * kFileTimeUnitsPerDay;
}
// Made later than `now`: the clock was set back since, and the entry counts as expired, or it
// could be used for ever.
inline bool OfflineEntryAheadOfClock(const OfflineEntry &entry, ULONGLONG now)
{
    return entry.madeAt > now;
}
// The entry may decide at `now`: not ahead of the clock, and made less than `days` before now.
inline bool OfflineEntryCurrent(const OfflineEntry &entry, DWORD days, ULONGLONG now)
{
    return !OfflineEntryAheadOfClock(entry, now) && now < OfflineEntryExpiry(entry, days);
}
// Wrong passwords the entry still allows under offline_attempts `attempts`.
inline DWORD OfflineAttemptsLeft(const OfflineEntry &entry, DWORD attempts)
{
    return entry.wrongPasswords >= attempts ? 0 : attempts - entry.wrongPasswords;
}

// Same directory identity: each text equal unit for unit, or both none.
bool SameDirectory(const DirectoryIdentity &a, const DirectoryIdentity &b);
bool CopyDirectoryIdentity(const DirectoryIdentity &from, DirectoryIdentity &to);
