// The administrator and user group lists: adminGroup0..255 and userGroup0..255.
#pragma once

#include <windows.h>

// True when dn equals, byte for byte, one of the list's entries. The list ends at its first
// entry that reads as none; each entry is read afresh.
bool IsListedGroup(const WCHAR *listName, const char *dn);
