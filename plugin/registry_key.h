// The one holder of an open registry key in the plug-in: RegCloseKey on every path.
#pragma once

#include <windows.h>
#include <memory>

struct RegistryKeyCloser {
    void operator()(HKEY key) const { RegCloseKey(key); }
};
using RegistryKey = std::unique_ptr<HKEY__, RegistryKeyCloser>;

// The key under HKEY_LOCAL_MACHINE, opened to query values and nothing else; empty when it cannot be.
inline RegistryKey OpenQueryKey(const WCHAR *path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return nullptr;
    return RegistryKey(key);
}
