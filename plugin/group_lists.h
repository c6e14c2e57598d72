// The administrator and user group lists: adminGroup0..255 and userGroup0..255.
#pragma once

#include <windows.h>

// True when dn equals one of the list's entries, unit for unit: the DN as the directory sent it,
// the entry as the registry holds it, both UTF-16, so no code page can make two names one. The
// list ends at its first entry that reads as none; each entry is read afresh.
bool IsListedGroup(const WCHAR *listName, const WCHAR *dn);
