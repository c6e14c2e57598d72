// corvane-admin check: what it finds in settings an administrator got wrong, offline and live.
#include "admin_tool.h"
#include "settings_key.h"
#include "test_env.h"

#include <gtest/gtest.h>

namespace {

void ConfigureClean(int port)
{
    SettingsKey::ConfigureExampleOrg(port);
    SettingsKey::ListAdminsAndStaff();
    SettingsKey::SetText(L"userGroup1", L"cn=developers,ou=groups,dc=example,dc=org");
}

class CheckTest : public ::testing::Test {
protected:
    void TearDown() override { SettingsKey::Remove(); }
};

TEST_F(CheckTest, ACleanConfigurationPasses)
{
    ConfigureClean(LdapPort());
    const AdminRun run = RunAdmin(L"check");
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_NE(run.output.find("no problems"), std::string::npos) << run.output;
}

// A 32-bit prefix is 32-bit Windows: one registry view, so no note of the other and no warning
// about it (64-bit prefixes: registry_view_test.sh).
TEST_F(CheckTest, SaysWhichViewItRead)
{
    ConfigureClean(LdapPort());
    const AdminRun run = RunAdmin(L"check");
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_EQ(run.output.rfind("settings read from HKLM\\SOFTWARE\\Velmo\\Corvane (the 32-bit view, as Corvane "
                               "reads them)\n",
                               0),
              0u)
        << run.output;
    EXPECT_EQ(run.output.find("WOW6432Node"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("64-bit view"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("warning:"), std::string::npos) << run.output;

    SettingsKey::Remove();
    const AdminRun none = RunAdmin(L"check");
    EXPECT_EQ(none.exitCode, 1u) << none.output;
    EXPECT_NE(none.output.find("settings read from HKLM\\SOFTWARE\\Velmo\\Corvane (the 32-bit view"),
              std::string::npos)
        << none.output;
    EXPECT_NE(none.output.find("the settings key does not exist"), std::string::npos) << none.output;
    EXPECT_EQ(none.output.find("64-bit view"), std::string::npos) << none.output;
    EXPECT_NE(none.output.find("1 problem\n"), std::string::npos) << none.output;
}

TEST_F(CheckTest, EachFaultIsReported)
{
    const struct {
        const char *what;
        void (*spoil)();
        const char *reported;
        int problems = 1; // more where the fault also shows on the server
    } cases[] = {
        {"a setting missing", [] { SettingsKey::Delete(L"filter"); }, "filter: not set"},
        {"a port with letters (Corvane reads 389)", [] { SettingsKey::SetText(L"port", L"389x"); },
         "port: not a port number", 2},
        {"a port out of range", [] { SettingsKey::SetText(L"port", L"70000"); }, "port: not a port number", 2},
        {"an unknown tls value", [] { SettingsKey::SetText(L"tls", L"ssl"); }, "tls: not understood"},
        {"a timeout as text", [] { SettingsKey::SetText(L"timeout", L"5"); }, "timeout: not understood"},
        {"a timeout of more than a day", [] { SettingsKey::SetNumber(L"timeout", 86401); },
         "timeout: more than a day"},
        {"a timeout that would read as negative", [] { SettingsKey::SetNumber(L"timeout", 0xFFFFFFFF); },
         "timeout: more than a day"},
        {"a blank after a comma", [] { SettingsKey::SetText(L"base_dn", L"ou=groups, dc=example,dc=org"); },
         "base_dn: not a DN (RFC 4514): a blank after a comma"},
        {"a backslash that escapes nothing",
         [] { SettingsKey::SetText(L"adminGroup0", L"cn=ad\\mins,ou=groups,dc=example,dc=org"); },
         "adminGroup0: not a DN (RFC 4514): a backslash", 2},
        {"an entry after a gap",
         [] { SettingsKey::SetText(L"adminGroup2", L"cn=netadmins,ou=groups,dc=example,dc=org"); },
         "adminGroup2: never read: the list ends at its gap, adminGroup1"},
        {"an entry past index 255",
         [] { SettingsKey::SetText(L"userGroup256", L"cn=staff,ou=groups,dc=example,dc=org"); },
         "userGroup256: never read: a list ends at index 255"},
        {"a duplicate", [] { SettingsKey::SetText(L"userGroup2", L"cn=staff,ou=groups,dc=example,dc=org"); },
         "userGroup2: repeats userGroup0"},
        {"a value too long to be read", [] { SettingsKey::SetText(L"user_container", std::wstring(1100, L'x')); },
         "user_container: longer than 1,023 characters"},
        {"an expandable text", [] { SettingsKey::SetText(L"server", L"127.0.0.1", REG_EXPAND_SZ); },
         "server: stored as REG_EXPAND_SZ"},
        {"a flag stored as text", [] { SettingsKey::SetText(L"required", L"1"); }, "required: not a REG_DWORD"},
        {"a search account without its password",
         [] { SettingsKey::SetText(L"bind_dn", L"cn=directory-reader,dc=example,dc=org"); },
         "bind_dn: no password stored"},
        {"a base that the directory lacks", [] { SettingsKey::SetText(L"base_dn", L"ou=nowhere,dc=example,dc=org"); },
         "base_dn: no such entry on the server"},
        {"a listed group that the directory lacks",
         [] { SettingsKey::SetText(L"userGroup1", L"cn=gone,ou=groups,dc=example,dc=org"); },
         "userGroup1: no such entry on the server"},
        {"no server answering", [] { SettingsKey::SetText(L"port", std::to_wstring(ClosedPort())); },
         "server: no server answered"},
    };
    for (const auto &c : cases) {
        ConfigureClean(LdapPort());
        c.spoil();
        const AdminRun run = RunAdmin(L"check");
        EXPECT_EQ(run.exitCode, 1u) << c.what << "\n" << run.output;
        EXPECT_NE(run.output.find(c.reported), std::string::npos) << c.what << "\n" << run.output;
        const std::string count = std::to_string(c.problems) + (c.problems == 1 ? " problem\n" : " problems\n");
        EXPECT_NE(run.output.find(count), std::string::npos) << c.what << ": " << count << run.output;
    }
}

} // namespace
