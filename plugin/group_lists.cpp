#include "group_lists.h"

#include "settings.h"

#include <utility>
#include <wchar.h>

void FormListEntryName(const WCHAR *listName, int index, WCHAR (&valueName)[kListEntryNameUnits])
{
    wsprintfW(valueName, L"%s%d", listName, index);
}

WideText ReadListEntry(const SettingsReader &settings, const WCHAR *listName, int index)
{
    WCHAR valueName[kListEntryNameUnits];
    FormListEntryName(listName, index, valueName);
    WideText entry;
    settings.ReadText(valueName, entry);
    return entry;
}

int GroupList::Find(const WCHAR *dn)
{
    // wcscmp, not lstrcmpW: the latter compares by locale, and equal means the same units.
    for (int index = 0; index < read_; ++index)
        if (wcscmp(entries_[index].get(), dn) == 0)
            return index;
    while (!ended_ && read_ < kListEntries) {
        WideText entry = ReadListEntry(settings_, name_, read_);
        if (!entry) {
            ended_ = true; // a gap ends the list: nothing past it is ever read
            break;
        }
        entries_[read_] = std::move(entry);
        if (wcscmp(entries_[read_++].get(), dn) == 0)
            return read_ - 1;
    }
    ended_ = true;
    return -1;
}
