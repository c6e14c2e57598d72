#include "offline_updates.h"

#include "offline_names.h"
#include "offline_store.h"

#include <new>

namespace {

volatile LONG removals = 0;

// The store's entries, on the heap: fifty of them are too many for a logon thread's stack.
using EntriesHolder = std::unique_ptr<OfflineEntries>;

EntriesHolder NewEntries() { return EntriesHolder(new (std::nothrow) OfflineEntries); }

// What a change makes of a store that does not read (a missing one reads as empty).
enum class Unread {
    Fails,   // there is no entry to change: the change fails
    Done,    // there is no entry to take out: the change is done
    Rebuild, // the change starts a new store
};

// One read-change-write of the store under its lock. `change` says whether it changed anything;
// nothing is written when it did not.
template <typename Change>
bool UpdateStore(DWORD waitMs, Unread unread, Change change)
{
    EntriesHolder entries = NewEntries();
    if (!entries)
        return false;
    OfflineStoreLock lock = OfflineStoreLock::Take(waitMs);
    if (!lock)
        return false;
    const OfflineStoreState state = ReadOfflineStore(*entries);
    if (state != OfflineStoreState::Read && state != OfflineStoreState::Missing && unread != Unread::Rebuild)
        return unread == Unread::Done;
    bool changed = false;
    if (!change(*entries, changed))
        return false;
    return !changed || WriteOfflineStore(*entries);
}

} // namespace

LONG OfflineRemovals() { return removals; }

bool ReserveOfflineAttempt(const DirectoryIdentity &directory, const WCHAR *userDn, ULONGLONG madeAt, DWORD attempts,
                           DWORD waitMs)
{
    return UpdateStore(waitMs, Unread::Fails, [&](OfflineEntries &entries, bool &changed) {
        const int index = FindOfflineEntryByDn(entries, directory, userDn);
        if (index < 0)
            return false;
        OfflineEntry &entry = entries.At(static_cast<ULONG>(index));
        if (entry.madeAt != madeAt || entry.wrongPasswords >= attempts)
            return false;
        ++entry.wrongPasswords;
        changed = true;
        return true;
    });
}

bool ClearOfflineAttempts(const DirectoryIdentity &directory, const WCHAR *userDn, ULONGLONG madeAt, DWORD waitMs)
{
    return UpdateStore(waitMs, Unread::Done, [&](OfflineEntries &entries, bool &changed) {
        const int index = FindOfflineEntryByDn(entries, directory, userDn);
        if (index < 0)
            return true;
        OfflineEntry &entry = entries.At(static_cast<ULONG>(index));
        if (entry.madeAt == madeAt && entry.wrongPasswords != 0) {
            entry.wrongPasswords = 0;
            changed = true;
        }
        return true;
    });
}

bool ForgetOfflineUser(const DirectoryIdentity &directory, const WCHAR *userDn, const AccountSearches &names,
                       DWORD waitMs, DnList *removed)
{
    // Counted before the lock: a renewal that reads the store after this removal and was started
    // before it must see it, whichever of the two writes first.
    InterlockedIncrement(&removals);
    return UpdateStore(waitMs, Unread::Done, [&](OfflineEntries &entries, bool &changed) {
        for (int index; (index = FindOfflineEntryByDn(entries, directory, userDn)) >= 0 ||
                        (index = FindOfflineEntry(entries, directory, names)) >= 0;) {
            if (removed)
                removed->Add(std::move(entries.At(static_cast<ULONG>(index)).userDn));
            entries.RemoveAt(static_cast<ULONG>(index));
            changed = true;
        }
        return true;
    });
}

bool StoreOfflineEntry(OfflineEntry &&entry, DWORD users, LONG removalsSeen, DWORD waitMs)
{
    if (users == 0 || users > kMaxOfflineUsers)
        return false;
    // A store that does not read is rebuilt: this is the logon that renews it.
    return UpdateStore(waitMs, Unread::Rebuild, [&](OfflineEntries &entries, bool &changed) {
        if (removals != removalsSeen)
            return false;
        const int held = FindOfflineEntryByDn(entries, entry.directory, entry.userDn.get());
        if (held >= 0) {
            // A later logon renewed it already; but one made ahead of the clock (set back since)
            // is no later logon's, and kept it would stay unusable until the clock caught up.
            const ULONGLONG heldAt = entries.At(static_cast<ULONG>(held)).madeAt;
            if (heldAt > entry.madeAt && heldAt <= OfflineClockNow())
                return true;
            entries.RemoveAt(static_cast<ULONG>(held));
        }
        // Room for the new entry within `users`: the oldest online logons go first.
        while (entries.Count() >= users) {
            ULONG oldest = 0;
            for (ULONG i = 1; i < entries.Count(); ++i)
                if (entries.At(i).madeAt < entries.At(oldest).madeAt)
                    oldest = i;
            entries.RemoveAt(oldest);
        }
        entry.wrongPasswords = 0;
        changed = entries.Add(std::move(entry));
        return changed;
    });
}
