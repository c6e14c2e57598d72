/*
 * Writes the plug-in's settings into the registry for tests. The typed setters turn their value
 * into bytes and go through SetBytes, which opens the key, writes and closes it again, so no
 * handle is kept between calls. The Configure methods begin with Reset, so settings left by an
 * earlier test do not leak in; a test's own changes must therefore follow them. Registry failures
 * are reported as test failures.
 */
#include "settings_key.h"

#include "test_env.h"

#include <gtest/gtest.h>

const WCHAR SettingsKey::kPath[] = L"SOFTWARE\\Velmo\\Corvane";

namespace {

HKEY CreateKey()
{
    // RegCreateKeyExW opens the key if it exists and creates it otherwise, so the setters also
    // work without a Reset. The caller closes the handle.
    HKEY key = nullptr;
    const LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, SettingsKey::kPath, 0, nullptr, 0, KEY_ALL_ACCESS,
                                    nullptr, &key, nullptr);
    EXPECT_EQ(rc, ERROR_SUCCESS) << "cannot create the settings key";
    return key;
}

} // namespace

void SettingsKey::Remove()
{
    const LONG rc = RegDeleteTreeW(HKEY_LOCAL_MACHINE, kPath);
    // A key that is already gone counts as removed, which lets Reset run on a fresh registry.
    ASSERT_TRUE(rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) << rc;
}

void SettingsKey::Reset()
{
    Remove();
    RegCloseKey(CreateKey());
}

void SettingsKey::SetBytes(const std::wstring &name, const std::vector<BYTE> &bytes, DWORD type)
{
    HKEY key = CreateKey();
    const LONG rc = RegSetValueExW(key, name.c_str(), 0, type, bytes.empty() ? nullptr : bytes.data(),
                                   static_cast<DWORD>(bytes.size()));
    // Closed before the assertion, which returns from the function on failure and would leak the
    // handle.
    RegCloseKey(key);
    ASSERT_EQ(rc, ERROR_SUCCESS) << "cannot set a setting";
}

void SettingsKey::SetText(const std::wstring &name, const std::wstring &text, DWORD type)
{
    const BYTE *data = reinterpret_cast<const BYTE *>(text.c_str());
    // The +1 takes in the terminating null that registry strings are stored with: "uid" becomes 8
    // bytes.
    SetBytes(name, std::vector<BYTE>(data, data + (text.size() + 1) * sizeof(WCHAR)), type);
}

void SettingsKey::SetNumber(const std::wstring &name, DWORD number)
{
    const BYTE *data = reinterpret_cast<const BYTE *>(&number);
    SetBytes(name, std::vector<BYTE>(data, data + sizeof number), REG_DWORD);
}

void SettingsKey::Delete(const std::wstring &name)
{
    HKEY key = CreateKey();
    // The result is ignored, so deleting a setting that is not there is no failure.
    RegDeleteValueW(key, name.c_str());
    RegCloseKey(key);
}

// Sets no group lists; a test that needs them calls ListAdminsAndStaff afterwards, since Reset
// clears the key.
void SettingsKey::ConfigureExampleOrg(int port)
{
    Reset();
    SetText(L"server", L"127.0.0.1");
    SetText(L"port", std::to_wstring(port));
    SetText(L"base_dn", L"ou=groups,dc=example,dc=org");
    SetText(L"filter", L"memberUid");
    SetText(L"user_container", L"ou=people,dc=example,dc=org");
    SetText(L"user_attribute", L"uid");
    SetText(L"groupAttribute", L"gidNumber");
}

void SettingsKey::ConfigureMembersByDn(int port)
{
    Reset();
    SetText(L"server", L"127.0.0.1");
    SetText(L"port", std::to_wstring(port));
    SetText(L"schema", L"rfc2307bis");
    SetText(L"base_dn", L"ou=groups,dc=example,dc=org");
    SetText(L"user_container", L"ou=people,dc=example,dc=org");
    ListAdminsAndStaff();
    SetText(L"userGroup1", L"cn=developers,ou=groups,dc=example,dc=org");
}

// Sets neither a port nor a password for bind_dn; a test that needs them adds them after this
// call.
void SettingsKey::ConfigureSambaDomain(const std::wstring &tls)
{
    Reset();
    SetText(L"server", SambaAddress());
    SetText(L"tls", tls);
    SetText(L"schema", L"ad");
    SetText(L"bind_dn", L"reader@example.com");
    SetText(L"domain", L"EXAMPLE example.com");
    SetText(L"base_dn", L"DC=example,DC=com");
    SetText(L"user_container", L"OU=people,DC=example,DC=com");
    SetText(L"adminGroup0", L"CN=admins,OU=groups,DC=example,DC=com");
    SetText(L"userGroup0", L"CN=staff,OU=groups,DC=example,DC=com");
    SetText(L"userGroup1", L"CN=developers,OU=groups,DC=example,DC=com");
}

// Adds to the current settings without a Reset, so it can follow any configuration.
void SettingsKey::ListAdminsAndStaff()
{
    SetText(L"adminGroup0", L"cn=admins,ou=groups,dc=example,dc=org");
    SetText(L"userGroup0", L"cn=staff,ou=groups,dc=example,dc=org");
}

std::wstring Widen(const std::string &text)
{
    std::wstring wide(text.size() + 1, L'\0');
    const int units = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], static_cast<int>(wide.size()));
    // The length of -1 makes the call convert and count the terminator: "ben" gives 4 units and is
    // cut to 3. A failed conversion gives 0 and an empty string.
    wide.resize(units > 0 ? units - 1 : 0);
    return wide;
}
