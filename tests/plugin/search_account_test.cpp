// The search account: corvane-admin stores its password, the real DLL binds with it, against the
// tests' server that refuses anonymous binds.
#include "admin_tool.h"
#include "corvane_plugin.h"
#include "settings_key.h"
#include "slapd_log.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <sddl.h>

#include <algorithm>
#include <vector>

namespace {

// The first test repeats this DN inside a log pattern, so the two must change together.
const WCHAR kReader[] = L"cn=directory-reader,dc=example,dc=org";
const WCHAR kSecretKey[] = L"SOFTWARE\\Velmo\\Corvane\\Secret";

// corvane-admin set-bind-password with `password` on its standard input; its exit code.
DWORD StoreBindPassword(const std::string &password)
{
    // The newline ends the password as one line of input. An exit code of 0 is what the tests take
    // as success.
    return RunAdmin(L"set-bind-password", password + "\n").exitCode;
}

// Gives an empty vector when the value is missing, is not REG_BINARY or exceeds 4096 bytes, so
// callers must check for emptiness before they draw conclusions from the content. Zeroing the
// count on failure matters: for a value that is too large, the call reports the needed size, and
// the resize would then yield a blob of the wrong content.
std::vector<BYTE> StoredBlob()
{
    std::vector<BYTE> blob(4096);
    DWORD bytes = static_cast<DWORD>(blob.size());
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kSecretKey, L"bind_password", RRF_RT_REG_BINARY, nullptr, blob.data(),
                     &bytes) != ERROR_SUCCESS)
        bytes = 0;
    blob.resize(bytes);
    return blob;
}

// Compares raw bytes, so `size` is in bytes: a caller with UTF-16 text multiplies its length by
// sizeof(WCHAR).
bool Contains(const std::vector<BYTE> &haystack, const void *needle, size_t size)
{
    const BYTE *n = static_cast<const BYTE *>(needle);
    return std::search(haystack.begin(), haystack.end(), n, n + size) != haystack.end();
}

class SearchAccountTest : public ::testing::Test {
protected:
    // The members are constructed before SetUp runs, so the plugin exists before its settings are
    // written. The mark comes last, which keeps earlier log lines out of the counts.
    void SetUp() override
    {
        SettingsKey::ConfigureExampleOrg(NoAnonPort());
        SettingsKey::ListAdminsAndStaff();
        log.Mark();
    }
    void TearDown() override { SettingsKey::Remove(); }
    // An empty DN with method=128, LDAP's simple authentication, is how slapd logs a request for
    // an anonymous bind, whether or not it is then granted.
    size_t AnonymousBinds() const { return log.Matching("BIND dn=\"\" method=128").size(); }

    CorvanePlugin plugin;
    SlapdLog log{"CORVANE_NOANON_LOG"};
};

TEST_F(SearchAccountTest, WithTheAccountLogonsAreDecided)
{
    EXPECT_EQ(RunLogon(plugin, L"alice", L"alice-pw").errorText, L"Error connecting to server")
        << "without it, the server refuses the anonymous bind";
    // The logon above made an anonymous bind that was refused. Marking again keeps it out of the
    // zero expected at the end.
    log.Mark();
    SettingsKey::SetText(L"bind_dn", kReader);
    ASSERT_EQ(StoreBindPassword("reader-pw"), 0u);
    const LogonOutcome alice = RunLogon(plugin, L"alice", L"alice-pw");
    EXPECT_EQ(alice.result, 1);
    EXPECT_TRUE(alice.adminSet);
    EXPECT_EQ(RunLogon(plugin, L"bob", L"bob-pw").result, 1);
    EXPECT_EQ(RunLogon(plugin, L"carol", L"carol-pw").result, 0);
    EXPECT_EQ(RunLogon(plugin, L"alice", L"wrong").result, 0) << "the user's own bind still decides";
    // One bind for each of the four logons since the mark: alice, bob, carol and alice with the
    // wrong password. slapd writes the mech= form once a bind has succeeded, so this counts
    // accepted binds and not mere requests.
    EXPECT_EQ(log.Matching("BIND dn=\"cn=directory-reader,dc=example,dc=org\" mech=SIMPLE").size(), 4u);
    EXPECT_EQ(AnonymousBinds(), 0u);
}

TEST_F(SearchAccountTest, AnAccountWithoutItsPasswordNeverBindsAnonymously)
{
    SettingsKey::SetText(L"bind_dn", kReader);
    // The cases run in order on one key: the first stores a password, the second deletes the key,
    // the third creates it again. An ASSERT in a lambda leaves only that lambda, so the loop still
    // goes on to its logon.
    const struct {
        const char *what;
        void (*store)();
    } cases[] = {
        {"a wrong password", [] { ASSERT_EQ(StoreBindPassword("not-the-reader-pw"), 0u); }},
        {"no password stored", [] { RegDeleteTreeW(HKEY_LOCAL_MACHINE, kSecretKey); }},
        {"a blob that does not decrypt", [] {
             HKEY key = nullptr;
             ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSecretKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                       nullptr),
                       ERROR_SUCCESS);
             // Written under the usual name and type, so only the content differs from a blob the
             // tool would store.
             const BYTE garbage[] = {1, 2, 3, 4, 5, 6, 7, 8};
             RegSetValueExW(key, L"bind_password", 0, REG_BINARY, garbage, sizeof garbage);
             RegCloseKey(key);
         }},
    };
    for (const auto &c : cases) {
        c.store();
        log.Mark();
        const LogonOutcome got = RunLogon(plugin, L"alice", L"alice-pw");
        EXPECT_EQ(got.result, 0) << c.what;
        EXPECT_EQ(got.errorText, L"Error connecting to server") << c.what;
        // The server refuses anonymous binds, so a fallback to one would fail with the same result
        // and error text. Only the log can tell the two apart.
        EXPECT_EQ(AnonymousBinds(), 0u) << c.what << ": no anonymous bind instead";
    }
}

TEST_F(SearchAccountTest, ThePasswordIsStoredProtectedInAKeyForSystemAndAdministratorsOnly)
{
    const std::string password = "reader-pw";
    ASSERT_EQ(StoreBindPassword(password), 0u);
    const std::vector<BYTE> blob = StoredBlob();
    // Nothing can be found in an empty blob, so without this stop both searches below would
    // succeed without proving anything.
    ASSERT_FALSE(blob.empty());
    // Widening char by char gives the right UTF-16 only because the password is ASCII.
    const std::wstring wide(password.begin(), password.end());
    EXPECT_FALSE(Contains(blob, password.data(), password.size())) << "not in clear, as UTF-8";
    EXPECT_FALSE(Contains(blob, wide.data(), wide.size() * sizeof(WCHAR))) << "nor as UTF-16";

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSecretKey, 0, READ_CONTROL, &key), ERROR_SUCCESS);
    BYTE descriptor[1024];
    DWORD bytes = sizeof descriptor;
    ASSERT_EQ(RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor, &bytes), ERROR_SUCCESS);
    RegCloseKey(key);
    LPWSTR text = nullptr;
    ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                                     DACL_SECURITY_INFORMATION, &text, nullptr));
    // P blocks inheritance from the parent key, and each entry allows (A) full key access (KA), to
    // SYSTEM (SY) and to Administrators (BA). The whole string is compared, so an extra entry,
    // another order or an inheritance flag fails too.
    EXPECT_STREQ(text, L"D:P(A;;KA;;;SY)(A;;KA;;;BA)") << "protected, SYSTEM and Administrators only";
    LocalFree(text);
}

} // namespace
