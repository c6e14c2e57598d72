#include "corvane_key_writer.h"

#include <wchar.h>

const WCHAR CorvaneKeyWriter::kPath[] = L"SOFTWARE\\Velmo\\Corvane";

namespace {

LONG CreateKey(HKEY *key)
{
    *key = nullptr;
    return RegCreateKeyExW(HKEY_LOCAL_MACHINE, CorvaneKeyWriter::kPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key,
                           nullptr);
}

// The index of a value named `list` followed by a number as the plug-in spells it (no leading
// zero), or -1. Value names ignore letter case, so "ADMINGROUP3" is the entry adminGroup3.
long long EntryIndex(const WCHAR *name, const std::wstring &list)
{
    if (wcslen(name) <= list.size() || _wcsnicmp(name, list.c_str(), list.size()) != 0)
        return -1;
    const WCHAR *digits = name + list.size();
    if (digits[0] == L'0' && digits[1] != L'\0')
        return -1;
    long long index = 0;
    for (const WCHAR *d = digits; *d; ++d) {
        if (*d < L'0' || *d > L'9' || index > 0xFFFFFFFFLL)
            return -1;
        index = index * 10 + (*d - L'0');
    }
    return index;
}

} // namespace

LONG CorvaneKeyWriter::Remove()
{
    const LONG rc = RegDeleteTreeW(HKEY_LOCAL_MACHINE, kPath);
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

LONG CorvaneKeyWriter::Reset()
{
    LONG rc = Remove();
    if (rc != ERROR_SUCCESS)
        return rc;
    HKEY key;
    rc = CreateKey(&key);
    if (rc == ERROR_SUCCESS)
        RegCloseKey(key);
    return rc;
}

LONG CorvaneKeyWriter::SetBytes(const std::wstring &name, const std::vector<BYTE> &bytes, DWORD type)
{
    HKEY key;
    LONG rc = CreateKey(&key);
    if (rc != ERROR_SUCCESS)
        return rc;
    rc = RegSetValueExW(key, name.c_str(), 0, type, bytes.empty() ? nullptr : bytes.data(),
                        static_cast<DWORD>(bytes.size()));
    RegCloseKey(key);
    return rc;
}

LONG CorvaneKeyWriter::SetText(const std::wstring &name, const std::wstring &text, DWORD type)
{
    const BYTE *data = reinterpret_cast<const BYTE *>(text.c_str());
    return SetBytes(name, std::vector<BYTE>(data, data + (text.size() + 1) * sizeof(WCHAR)), type);
}

LONG CorvaneKeyWriter::Delete(const std::wstring &name)
{
    HKEY key;
    LONG rc = CreateKey(&key);
    if (rc != ERROR_SUCCESS)
        return rc;
    rc = RegDeleteValueW(key, name.c_str());
    RegCloseKey(key);
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

LONG CorvaneKeyWriter::SetList(const std::wstring &list, const std::vector<std::wstring> &entries)
{
    for (size_t i = 0; i < entries.size(); ++i) {
        const LONG rc = SetText(list + std::to_wstring(i), entries[i]);
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    HKEY key;
    LONG rc = CreateKey(&key);
    if (rc != ERROR_SUCCESS)
        return rc;
    // Gathered first: deleting while enumerating would move the indices under the enumeration.
    std::vector<std::wstring> stale;
    WCHAR name[16384]; // the longest value name the registry allows, and its zero
    for (DWORD i = 0;; ++i) {
        DWORD units = sizeof name / sizeof name[0];
        rc = RegEnumValueW(key, i, name, &units, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) {
            rc = ERROR_SUCCESS;
            break;
        }
        if (rc != ERROR_SUCCESS)
            break;
        if (EntryIndex(name, list) >= static_cast<long long>(entries.size()))
            stale.push_back(name);
    }
    for (const std::wstring &value : stale)
        if (rc == ERROR_SUCCESS)
            rc = RegDeleteValueW(key, value.c_str());
    RegCloseKey(key);
    return rc;
}
