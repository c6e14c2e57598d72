#include "group_lists.h"

#include "settings.h"

#include <string.h>

namespace {
constexpr int kListEntries = 256;
constexpr int kValueNameUnits = 2048;
} // namespace

bool IsListedGroup(const WCHAR *listName, const char *dn)
{
    WCHAR valueName[kValueNameUnits];
    for (int index = 0; index < kListEntries; ++index) {
        wsprintfW(valueName, L"%s%d", listName, index);
        GlobalText entry = ReadSettingText(valueName);
        if (!entry)
            return false;
        if (strcmp(entry.get(), dn) == 0)
            return true;
    }
    return false;
}
