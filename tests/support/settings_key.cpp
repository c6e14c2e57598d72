/*
 * Writes the plug-in's settings through CorvaneKeyWriter and turns each error code into a test
 * failure. The Configure methods empty the key before they store a directory's settings;
 * StoreExampleOrg and the List methods work on the key as it stands. A failed ASSERT leaves only
 * the helper it is in, so a calling method goes on to its next write.
 */
#include "settings_key.h"

#include "corvane_key_writer.h"
#include "test_env.h"

#include <gtest/gtest.h>

void SettingsKey::Remove()
{
    const LONG rc = CorvaneKeyWriter::Remove();
    ASSERT_EQ(rc, ERROR_SUCCESS) << "cannot remove the settings key";
}

void SettingsKey::Reset()
{
    const LONG rc = CorvaneKeyWriter::Reset();
    ASSERT_EQ(rc, ERROR_SUCCESS) << "cannot create the settings key";
}

void SettingsKey::SetBytes(const std::wstring &name, const std::vector<BYTE> &bytes, DWORD type)
{
    const LONG rc = CorvaneKeyWriter::SetBytes(name, bytes, type);
    ASSERT_EQ(rc, ERROR_SUCCESS) << "cannot set a setting";
}

void SettingsKey::SetText(const std::wstring &name, const std::wstring &text, DWORD type)
{
    const LONG rc = CorvaneKeyWriter::SetText(name, text, type);
    ASSERT_EQ(rc, ERROR_SUCCESS) << "cannot set a setting";
}

void SettingsKey::SetNumber(const std::wstring &name, DWORD number)
{
    // Takes the number's bytes as they lie in memory, which on Windows is the little-endian order
    // of REG_DWORD: 389 becomes 85 01 00 00.
    const BYTE *data = reinterpret_cast<const BYTE *>(&number);
    SetBytes(name, std::vector<BYTE>(data, data + sizeof number), REG_DWORD);
}

void SettingsKey::Delete(const std::wstring &name)
{
    const LONG rc = CorvaneKeyWriter::Delete(name);
    EXPECT_EQ(rc, ERROR_SUCCESS) << "cannot delete a setting";
}

void SettingsKey::SetList(const std::wstring &list, const std::vector<std::wstring> &entries)
{
    const LONG rc = CorvaneKeyWriter::SetList(list, entries);
    ASSERT_EQ(rc, ERROR_SUCCESS) << "cannot write a group list";
}

void SettingsKey::ConfigureExampleOrg(int port)
{
    Reset();
    StoreExampleOrg(port);
}

void SettingsKey::StoreExampleOrg(int port)
{
    SetText(L"server", L"127.0.0.1");
    // The port is stored as text, not through SetNumber.
    SetText(L"port", std::to_wstring(port));
    SetText(L"base_dn", L"ou=groups,dc=example,dc=org");
    SetText(L"filter", L"memberUid");
    SetText(L"user_container", L"ou=people,dc=example,dc=org");
    SetText(L"user_attribute", L"uid");
    SetText(L"groupAttribute", L"gidNumber");
}

// Names the schema instead of the filter and attribute settings that StoreExampleOrg writes one by
// one.
void SettingsKey::ConfigureMembersByDn(int port)
{
    Reset();
    SetText(L"server", L"127.0.0.1");
    SetText(L"port", std::to_wstring(port));
    SetText(L"schema", L"rfc2307bis");
    SetText(L"base_dn", L"ou=groups,dc=example,dc=org");
    SetText(L"user_container", L"ou=people,dc=example,dc=org");
    ListAdminsStaffAndDevelopers();
}

void SettingsKey::ListAdminsStaffAndDevelopers()
{
    SetList(L"adminGroup", {L"cn=admins,ou=groups,dc=example,dc=org"});
    SetList(L"userGroup", {L"cn=staff,ou=groups,dc=example,dc=org", L"cn=developers,ou=groups,dc=example,dc=org"});
}

void SettingsKey::ConfigureSambaDomain(const std::wstring &tls)
{
    // Drops whatever the key held, so a test must add its own settings after this call.
    Reset();
    SetText(L"server", SambaAddress());
    SetText(L"tls", tls);
    SetText(L"schema", L"ad");
    SetText(L"bind_dn", L"reader@example.com");
    SetText(L"domain", L"EXAMPLE example.com");
    SetText(L"base_dn", L"DC=example,DC=com");
    SetText(L"user_container", L"OU=people,DC=example,DC=com");
    SetList(L"adminGroup", {L"CN=admins,OU=groups,DC=example,DC=com"});
    SetList(L"userGroup", {L"CN=staff,OU=groups,DC=example,DC=com", L"CN=developers,OU=groups,DC=example,DC=com"});
}

void SettingsKey::ListAdminsAndStaff()
{
    // Written as single values, list name plus index, because SetList would delete the later
    // entries.
    SetText(L"adminGroup0", L"cn=admins,ou=groups,dc=example,dc=org");
    SetText(L"userGroup0", L"cn=staff,ou=groups,dc=example,dc=org");
}

std::wstring Widen(const std::string &text)
{
    std::wstring wide(text.size() + 1, L'\0');
    // With -1 the terminator is converted and counted too: "ab" needs 3 units and is cut back to
    // 2. A failed conversion returns 0 and gives an empty string; text after an embedded NUL is
    // lost.
    const int units = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], static_cast<int>(wide.size()));
    wide.resize(units > 0 ? units - 1 : 0);
    return wide;
}
