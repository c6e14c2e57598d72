/*
 * Reads, seeds and clears the key under HKEY_LOCAL_MACHINE so that tests can compare exactly what
 * a save stored. Values gives each value's type, byte count and raw bytes, and Sz builds the same
 * triple from a text, so expected and stored values compare with ==. No handle outlives a call.
 */
#include "quorvine_key.h"

#include <vector>

#include <gtest/gtest.h>

const char QuorvineKey::kPath[] = "SOFTWARE\\Velmo\\quorvine";

std::map<std::string, StoredValue> QuorvineKey::Values()
{
    std::map<std::string, StoredValue> values;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return values;
    std::vector<BYTE> data(65536); // room for the longest texts the tests type
    for (DWORD index = 0;; ++index) {
        char name[256];
        // Set afresh in every round, because RegEnumValueA replaces both lengths with those of the
        // value it returned.
        DWORD nameLength = sizeof name, bytes = static_cast<DWORD>(data.size()), type = 0;
        if (RegEnumValueA(key, index, name, &nameLength, nullptr, &type, data.data(), &bytes) != ERROR_SUCCESS)
            break;
        values[name] = StoredValue{type, bytes, std::string(reinterpret_cast<char *>(data.data()), bytes)};
    }
    RegCloseKey(key);
    return values;
}

bool QuorvineKey::Exists()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

void QuorvineKey::Remove(bool wholeVendorKey)
{
    const LONG rc = RegDeleteTreeA(HKEY_LOCAL_MACHINE, wholeVendorKey ? "SOFTWARE\\Velmo" : kPath);
    // A key that was not there counts as removed, so a test can call this before anything is
    // created.
    ASSERT_TRUE(rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) << rc;
}

void QuorvineKey::Set(const std::string &name, const std::string &text)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The size counts the NUL, as Sz does: "9" takes 2 bytes.
    RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
}

StoredValue QuorvineKey::Sz(const std::string &text)
{
    return StoredValue{REG_SZ, static_cast<DWORD>(text.size() + 1), text + '\0'};
}
