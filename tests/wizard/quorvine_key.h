// The quorvine key as the wizard leaves it, read back the way the quorvine plug-in would.
#pragma once

#include <windows.h>
#include <map>
#include <string>

struct StoredValue {
    DWORD type = REG_NONE;
    DWORD bytes = 0;
    std::string data; // the bytes, the terminating NUL included
    bool operator==(const StoredValue &o) const { return type == o.type && bytes == o.bytes && data == o.data; }
};

namespace QuorvineKey {
extern const char kPath[];
// Every value of the key; empty when there is no key.
std::map<std::string, StoredValue> Values();
bool Exists();
// Removes HKLM\SOFTWARE\Velmo\quorvine; with `wholeVendorKey`, SOFTWARE\Velmo and all below it.
void Remove(bool wholeVendorKey = false);
void Set(const std::string &name, const std::string &text);
// REG_SZ text as the wizard writes it: the text and its NUL.
StoredValue Sz(const std::string &text);
} // namespace QuorvineKey
