// The names of Corvane's settings as the registry compares value names: letter case aside.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>

// The same value name (CompareStringOrdinal, ignoring case: the registry's own simple mapping).
bool SameSettingName(const WCHAR *a, const WCHAR *b);
bool IsOneOf(const std::wstring &name, std::initializer_list<const WCHAR *> names);
// Whether the name starts as the list's name does ("userGroup", in any letter case).
bool StartsAsList(const std::wstring &name, const WCHAR *list);

// A list entry's name as Corvane forms it: the list's name and an index without leading zeros,
// of at most four digits (indexes past 255 are names Corvane never reads). False for any other.
bool ListIndex(const std::wstring &name, const WCHAR *list, int &index);
// An entry's name of either list (adminGroup, userGroup), read or not.
bool IsListEntryName(const std::wstring &name);
// The value name of the list's entry at `index`, as the plug-in forms it.
std::wstring ListEntryName(const WCHAR *list, int index);

// The settings that hold a number (REG_DWORD).
bool IsNumberSetting(const std::wstring &name);
// The offline cache's numbers, which are read only with offline_days set.
bool IsOfflineCacheSetting(const std::wstring &name);
// The text settings other than the lists' entries.
bool IsTextSetting(const std::wstring &name);
// The text settings that go to the directory as they are stored, and so must be exact UTF-16:
// a logon stops at one that is not.
bool IsExactTextSetting(const std::wstring &name);
