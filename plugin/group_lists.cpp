#include "group_lists.h"

#include "settings.h"

#include <wchar.h>

namespace {
constexpr int kListEntries = 256;
constexpr int kValueNameUnits = 2048;
} // namespace

bool IsListedGroup(const WCHAR *listName, const WCHAR *dn)
{
    WCHAR valueName[kValueNameUnits];
    for (int index = 0; index < kListEntries; ++index) {
        wsprintfW(valueName, L"%s%d", listName, index);
        WideText entry = ReadSettingWideText(valueName);
        if (!entry)
            return false;
        // wcscmp, not lstrcmpW: the latter compares by locale, and equal means the same units.
        if (wcscmp(entry.get(), dn) == 0)
            return true;
    }
    return false;
}
