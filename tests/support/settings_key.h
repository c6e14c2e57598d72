// The plug-in's settings key in the (Wine) registry, written the way an administrator would.
#pragma once

#include <windows.h>
#include <string>
#include <vector>

class SettingsKey {
public:
    static const WCHAR kPath[];

    // Removes the key and everything under it.
    static void Remove();
    // Removes the key and creates it empty.
    static void Reset();

    static void SetText(const std::wstring &name, const std::wstring &text, DWORD type = REG_SZ);
    static void SetNumber(const std::wstring &name, DWORD number);
    static void SetBytes(const std::wstring &name, const std::vector<BYTE> &bytes, DWORD type = REG_BINARY);
    static void Delete(const std::wstring &name);

    // The directory settings for the tests' main slapd (dc=example,dc=org, posix users and groups).
    static void ConfigureExampleOrg(int port);
    // One entry in each list: admins for administrators, staff for users.
    static void ListAdminsAndStaff();
};

std::wstring Widen(const std::string &text);
