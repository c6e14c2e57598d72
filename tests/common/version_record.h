// A file's version record, read as Explorer reads it (GetFileVersionInfoW, VerQueryValueW).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct VersionRecord {
    std::vector<BYTE> data;
    VS_FIXEDFILEINFO *fixed = nullptr;

    // A string of the record's US English, Unicode block; "" when there is none.
    std::wstring String(const WCHAR *name)
    {
        WCHAR *value = nullptr;
        UINT length = 0;
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        if (!VerQueryValueW(data.data(), query.c_str(), reinterpret_cast<void **>(&value), &length) || !value)
            return L"";
        return value;
    }
};

// False when the file has no version record.
inline bool ReadVersionRecord(const std::wstring &path, VersionRecord &record)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0)
        return false;
    record.data.assign(size, 0);
    UINT length = 0;
    return GetFileVersionInfoW(path.c_str(), 0, size, record.data.data()) &&
           VerQueryValueW(record.data.data(), L"\\", reinterpret_cast<void **>(&record.fixed), &length) &&
           record.fixed != nullptr;
}
