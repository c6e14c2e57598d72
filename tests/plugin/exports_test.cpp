// Corvane's exports, through the real DLL loaded by path as the host loads it.
#include "beside_program.h"
#include "version_record.h"
#include "corvane_plugin.h"
#include "settings_key.h"
#include "slapd_log.h"
#include "test_env.h"

#include <gtest/gtest.h>
#include <stdio.h>

namespace {

// Drives the DLL's exports and checks return values, the login record and the lines slapd logs. A
// test writes settings with SettingsKey and then calls the plug-in, which has to read them during
// that call, since the fixture's plugin is built before SetUp resets the key. Logons go through
// RunLogon, except where a test must hold the raw LoginInfo itself. TearDown removes the key, so
// no setting reaches the next test. The version test stands outside the fixture because it only
// reads the DLL's version record.
class ExportsTest : public ::testing::Test {
protected:
    void SetUp() override { SettingsKey::Reset(); }
    void TearDown() override { SettingsKey::Remove(); }
    CorvanePlugin plugin;
};

TEST_F(ExportsTest, IsRequiredOnlyForTheNumberOne)
{
    const DWORD one = 1;
    // Its low four bytes are 01 00 00 00, so a reader that cut the value to 32 bits would take it
    // for 1; the row expects 0.
    const unsigned long long eightByteOne = 1;
    const BYTE *d = reinterpret_cast<const BYTE *>(&one);
    const BYTE *q = reinterpret_cast<const BYTE *>(&eightByteOne);
    const struct {
        const char *what;
        DWORD type;
        // A lone binary byte 01 counts as 1, so the type need not be REG_DWORD. The text 1 starts
        // with the byte 0x31, which makes 49 as a number, not 1.
        std::vector<BYTE> stored;
        int expected;
    } cases[] = {
        {"32-bit 1", REG_DWORD, std::vector<BYTE>(d, d + 4), 1},
        {"32-bit 0", REG_DWORD, {0, 0, 0, 0}, 0},
        {"32-bit 2", REG_DWORD, {2, 0, 0, 0}, 0},
        {"the text 1", REG_SZ, {'1', 0, 0, 0}, 0},
        {"a single byte 01", REG_BINARY, {1}, 1},
        {"an 8-byte 1 does not fit 4 bytes", REG_QWORD, std::vector<BYTE>(q, q + 8), 0},
    };
    for (const auto &c : cases) {
        SettingsKey::SetBytes(L"required", c.stored, c.type);
        EXPECT_EQ(plugin.IsRequired(), c.expected) << c.what;
    }
    SettingsKey::Delete(L"required");
    EXPECT_EQ(plugin.IsRequired(), 0) << "no value";
    SettingsKey::Remove();
    EXPECT_EQ(plugin.IsRequired(), 0) << "no key";
}

TEST_F(ExportsTest, FixedAnswers)
{
    const WCHAR *about = plugin.AboutPlugin();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(plugin.AboutPlugin(), about) << "the same pointer at every call";
    const std::wstring text(about);
    EXPECT_EQ(text.rfind(L"Corvane Plugin Version 0.2 for Velmo (", 0), 0u);
    EXPECT_NE(text.find(L") - "), std::wstring::npos);
    EXPECT_NE(text.find(L"@example.org"), std::wstring::npos);

    EXPECT_EQ(plugin.ChangeUserPassword(), 1);
    plugin.ChangePluginSettings();
    plugin.LoginHook();
    plugin.LogoutHook();
}

// The about text is fixed wording (FixedAnswers); the version record follows the configured version.
TEST(PluginFile, VersionRecordIsTheConfiguredVersion)
{
    const std::string version = RequiredEnv("CORVANE_VERSION");
    unsigned major = 0, minor = 0, patch = 0;
    // Three numbers are required, so 1.2 would stop here. Anything after the third gets past
    // sscanf but is still compared in the text check below.
    ASSERT_EQ(sscanf(version.c_str(), "%u.%u.%u", &major, &minor, &patch), 3) << version;

    VersionRecord record;
    ASSERT_TRUE(ReadVersionRecord(BesideThisProgram(L"Corvane.dll"), record));
    const VS_FIXEDFILEINFO *fixed = record.fixed;
    // Each half packs two 16-bit parts: version 1.2.3 gives 0x00010002 here and 0x00030000 in the
    // low half, whose last part has to be 0.
    EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(major << 16 | minor));
    EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(patch << 16));
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));

    const std::wstring text(version.begin(), version.end());
    for (const WCHAR *name : {L"FileVersion", L"ProductVersion"})
        EXPECT_EQ(record.String(name), text) << std::string(name, name + wcslen(name));
}

TEST_F(ExportsTest, ConnectionFailureHandsTheHostAFreshErrorText)
{
    const struct {
        const char *what;
        int port;
    } cases[] = {{"unreachable server", ClosedPort()}, {"anonymous bind refused", NoAnonPort()}};
    for (const auto &c : cases) {
        SettingsKey::ConfigureExampleOrg(c.port);
        SettingsKey::SetText(L"adminGroup0", L"cn=admins,ou=groups,dc=example,dc=org");
        for (LONG isAdminBefore : {0, 1}) {
            LogonOutcome outcome = RunLogon(plugin, L"alice", L"alice-pw", isAdminBefore);
            EXPECT_EQ(outcome.result, 0) << c.what;
            EXPECT_EQ(outcome.errorText, L"Error connecting to server") << c.what;
            EXPECT_FALSE(outcome.adminSet) << c.what;
            EXPECT_EQ(outcome.otherChanges, "") << c.what << ": bytes of the record that changed";
        }
        // Each call its own copy: the host frees each block when it likes, the first one still
        // held when the next call comes.
        LoginInfo first{}, second{};
        EXPECT_EQ(plugin.UserLogin(L"alice", L"alice-pw", &first), 0) << c.what;
        EXPECT_EQ(plugin.UserLogin(L"alice", L"alice-pw", &second), 0) << c.what;
        ASSERT_NE(first.errorText, nullptr) << c.what;
        ASSERT_NE(second.errorText, nullptr) << c.what;
        EXPECT_NE(first.errorText, second.errorText) << c.what;
        EXPECT_STREQ(first.errorText, L"Error connecting to server") << c.what;
        EXPECT_STREQ(second.errorText, L"Error connecting to server") << c.what;
        GlobalFree(first.errorText);
        GlobalFree(second.errorText);
    }
}

TEST_F(ExportsTest, EachLogonOpensAndClosesItsOwnSessionAndRereadsTheServer)
{
    SlapdLog log;
    SettingsKey::ConfigureExampleOrg(LdapPort());
    log.Mark();
    EXPECT_EQ(RunLogon(plugin, L"carol", L"carol-pw").result, 0);
    EXPECT_EQ(RunLogon(plugin, L"carol", L"carol-pw").result, 0);
    EXPECT_TRUE(log.WaitFor(" ACCEPT ", 2));
    EXPECT_TRUE(log.WaitFor(" closed", 2)) << "both sessions ended";
    // slapd logs an unbind before the close that follows it, so once both closes have been seen
    // this count is final.
    EXPECT_EQ(log.Matching(" UNBIND").size(), 2u);

    // The port is read again at the next logon.
    SettingsKey::SetText(L"port", std::to_wstring(ClosedPort()));
    EXPECT_EQ(RunLogon(plugin, L"carol", L"carol-pw").errorText, L"Error connecting to server");
}

TEST_F(ExportsTest, MissingServerPassesNoHostSoTheLibraryDefaultApplies)
{
    // No host reaches the library's default, the local machine; an empty host text would make
    // no session at all.
    SettingsKey::ConfigureExampleOrg(LdapPort());
    SettingsKey::Delete(L"server");
    SlapdLog log;
    log.Mark();
    // carol is refused in any case; the empty error text is what tells an opened session from a
    // failed connection.
    EXPECT_EQ(RunLogon(plugin, L"carol", L"carol-pw").errorText, L"");
    EXPECT_TRUE(log.WaitFor("BIND dn=\"\" method=128"));
}

} // namespace
