/*
 * Keeps the cached logons packed at the front of a fixed array, with count_ marking the first free
 * slot, and compares, copies and dates what ties an entry to its directory settings. Removal
 * reorders the entries, so an index held across it may name another one.
 */
#include "offline_entry.h"

#include "text_conversion.h"

#include <wchar.h>

#include <utility>

bool OfflineEntries::Add(OfflineEntry &&entry)
{
    if (count_ >= kMaxOfflineUsers)
        return false;
    entries_[count_++] = std::move(entry);
    return true;
}

void OfflineEntries::RemoveAt(ULONG index)
{
    if (index >= count_)
        return;
    const ULONG last = count_ - 1;
    // With four entries, removing index 1 moves entry 3 there; removing index 3 moves nothing.
    if (index != last)
        entries_[index] = std::move(entries_[last]);
    // The slot gives its texts and groups back now, not when it is next filled.
    entries_[last] = OfflineEntry();
    --count_;
}

void OfflineEntries::Clear()
{
    // Going from the end, no entry has to change slots.
    while (count_ > 0)
        RemoveAt(count_ - 1);
}

namespace {

bool SameText(const WCHAR *a, const WCHAR *b)
{
    return (!a && !b) || (a && b && wcscmp(a, b) == 0);
}

// A copy that keeps none as none; false only when a text could not be copied.
bool CopyOrNone(const WideText &from, WideText &to)
{
    to = CopyWideText(from.get());
    // An empty copy of a text that is set means the copy failed.
    return to || !from;
}

} // namespace

bool SameDirectory(const DirectoryIdentity &a, const DirectoryIdentity &b)
{
    return SameText(a.server.get(), b.server.get()) && SameText(a.baseDn.get(), b.baseDn.get()) &&
           SameText(a.userContainer.get(), b.userContainer.get()) && SameText(a.schema.get(), b.schema.get());
}

bool CopyDirectoryIdentity(const DirectoryIdentity &from, DirectoryIdentity &to)
{
    // Filled aside, so that a failure halfway leaves `to` unchanged.
    DirectoryIdentity copy;
    if (!CopyOrNone(from.server, copy.server) || !CopyOrNone(from.baseDn, copy.baseDn) ||
        !CopyOrNone(from.userContainer, copy.userContainer) || !CopyOrNone(from.schema, copy.schema))
        return false;
    to = std::move(copy);
    return true;
}

ULONGLONG OfflineClockNow()
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}
