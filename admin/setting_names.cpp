#include "setting_names.h"

#include "group_lists.h"
#include "offline_settings.h"

#include <wchar.h>

bool SameSettingName(const WCHAR *a, const WCHAR *b)
{
    return CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL;
}

bool IsOneOf(const std::wstring &name, std::initializer_list<const WCHAR *> names)
{
    for (const WCHAR *one : names)
        if (SameSettingName(name.c_str(), one))
            return true;
    return false;
}

bool StartsAsList(const std::wstring &name, const WCHAR *list)
{
    const int units = static_cast<int>(wcslen(list));
    return static_cast<int>(name.size()) >= units &&
           CompareStringOrdinal(name.c_str(), units, list, units, TRUE) == CSTR_EQUAL;
}

bool ListIndex(const std::wstring &name, const WCHAR *list, int &index)
{
    const size_t n = wcslen(list);
    if (!StartsAsList(name, list) || name.size() == n || name.size() > n + 4)
        return false;
    const std::wstring digits = name.substr(n);
    if ((digits.size() > 1 && digits[0] == L'0') || digits.find_first_not_of(L"0123456789") != std::wstring::npos)
        return false;
    index = _wtoi(digits.c_str());
    return true;
}

bool IsListEntryName(const std::wstring &name)
{
    int index;
    return ListIndex(name, L"adminGroup", index) || ListIndex(name, L"userGroup", index);
}

std::wstring ListEntryName(const WCHAR *list, int index)
{
    WCHAR name[kListEntryNameUnits];
    FormListEntryName(list, index, name);
    return name;
}

bool IsNumberSetting(const std::wstring &name)
{
    return IsOneOf(name, {L"nesting", L"required", L"timeout"}) || IsOfflineCacheSetting(name);
}

bool IsOfflineCacheSetting(const std::wstring &name)
{
    return IsOneOf(name, {kOfflineDays.name, kOfflineUsers.name, kOfflineAttempts.name});
}

bool IsTextSetting(const std::wstring &name)
{
    return IsOneOf(name, {L"server", L"port", L"tls", L"base_dn", L"filter", L"user_container", L"user_attribute",
                          L"groupAttribute", L"bind_dn", L"schema", L"member_of", L"domain", L"ad_groups"});
}

bool IsExactTextSetting(const std::wstring &name)
{
    return IsOneOf(name, {L"server", L"port", L"base_dn", L"filter", L"user_container", L"user_attribute",
                          L"groupAttribute", L"member_of", L"domain"});
}
