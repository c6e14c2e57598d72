// The plug-in's settings key in the (Wine) registry, written the way an administrator would; a
// write that fails fails the test (the writes themselves: corvane_key_writer.h).
#pragma once

#include <windows.h>
#include <string>
#include <vector>

class SettingsKey {
public:
    // Removes the key and everything under it.
    static void Remove();
    // Removes the key and creates it empty.
    static void Reset();

    static void SetText(const std::wstring &name, const std::wstring &text, DWORD type = REG_SZ);
    static void SetNumber(const std::wstring &name, DWORD number);
    static void SetBytes(const std::wstring &name, const std::vector<BYTE> &bytes, DWORD type = REG_BINARY);
    static void Delete(const std::wstring &name);
    // A group list ("adminGroup", "userGroup") of exactly these entries, from index 0: the
    // entries a list held after them are deleted.
    static void SetList(const std::wstring &list, const std::vector<std::wstring> &entries);

    // The directory settings for the tests' main slapd (dc=example,dc=org, posix users and groups),
    // in a key made afresh.
    static void ConfigureExampleOrg(int port);
    // The same settings added to the key as it is, after whatever it holds.
    static void StoreExampleOrg(int port);
    // Exactly admins for administrators, staff and developers for users (dc=example,dc=org).
    static void ListAdminsStaffAndDevelopers();
    // The directory whose groups list members by DN (slapd's and the 389 Directory Server's copy),
    // with the layout's usual names: admins for administrators, staff and developers for users.
    static void ConfigureMembersByDn(int port);
    // The Samba domain as such a domain is set up: TLS, the search account by its principal name
    // (its password is for the test to store), the domain's names, users under OU=people.
    static void ConfigureSambaDomain(const std::wstring &tls);
    // Index 0 of each list: admins for administrators, staff for users; entries after it stay.
    static void ListAdminsAndStaff();
};

std::wstring Widen(const std::string &text);
