// corvane-admin explain: one logon through the plug-in's own code, step by step, against the
// tests' slapd.
#include "admin_tool.h"
#include "settings_key.h"
#include "test_env.h"

#include <gtest/gtest.h>

namespace {

class ExplainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SettingsKey::ConfigureExampleOrg(LdapPort());
        SettingsKey::ListAdminsAndStaff();
    }
    void TearDown() override { SettingsKey::Remove(); }
};

void ExpectLines(const AdminRun &run, std::initializer_list<const char *> lines, const char *what)
{
    for (const char *line : lines)
        EXPECT_NE(run.output.find(line), std::string::npos) << what << ": no \"" << line << "\" in\n" << run.output;
}

TEST_F(ExplainTest, EveryStepAndTheDecision)
{
    const struct {
        const char *what;
        const wchar_t *user;
        std::string password;
        unsigned long exitCode;
        std::initializer_list<const char *> lines;
    } cases[] = {
        {"an administrator, with the password", L"alice", "alice-pw\n", 0,
         {"  port: ", "  timeout: 15 s", "server that answered: 127.0.0.1, clear text",
          "search (user): base \"ou=people,dc=example,dc=org\", filter (uid=alice), attributes gidNumber,uid -> result 0",
          "  user entry: uid=alice,ou=people,dc=example,dc=org", "  group value: 5001",
          "search (primary group): base \"ou=groups,dc=example,dc=org\", filter (gidNumber=5001), attributes 1.1",
          "  primary group: cn=admins,ou=groups,dc=example,dc=org", "    matches adminGroup0",
          "bind as the user: accepted", "decision: allowed as an administrator: primary group matches adminGroup0"}},
        {"a member of the user list, no password", L"bob", "\n", 1,
         {"  membership: cn=staff,ou=groups,dc=example,dc=org", "    matches userGroup0",
          "decision: refused: membership matches userGroup0, but no password was given to check"}},
        {"a wrong password", L"bob", "not-bobs\n", 1, {"bind as the user: refused", "the directory refused the password"}},
        {"in no listed group", L"carol", "carol-pw\n", 1,
         {"  membership: cn=visitors,ou=groups,dc=example,dc=org", "    not in adminGroup",
          "decision: refused: none of the user's groups is in either list"}},
        {"no user entry", L"ghost", "x\n", 1, {"decision: refused: no user entry was found for this name"}},
    };
    for (const auto &c : cases) {
        const AdminRun run = RunAdmin(std::wstring(L"explain ") + c.user, c.password);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what << "\n" << run.output;
        ExpectLines(run, c.lines, c.what);
    }
}

TEST_F(ExplainTest, NearMissesShowTheTextToStore)
{
    const struct {
        const char *what;
        const wchar_t *entry;
        const char *line;
    } cases[] = {
        {"letter case", L"cn=Admins,ou=groups,dc=example,dc=org",
         "near miss: adminGroup0 differs only in letter case; to match, store exactly: "
         "cn=admins,ou=groups,dc=example,dc=org"},
        {"a blank after a comma", L"cn=admins, ou=groups,dc=example,dc=org",
         "near miss: adminGroup0 differs only in blanks; to match, store exactly: cn=admins,ou=groups,dc=example,dc=org"},
        {"blanks around =", L"cn = admins,ou=groups,dc=example,dc=org", "adminGroup0 differs only in blanks"},
    };
    for (const auto &c : cases) {
        SettingsKey::SetText(L"adminGroup0", c.entry);
        const AdminRun run = RunAdmin(L"explain alice", "alice-pw\n");
        EXPECT_EQ(run.exitCode, 1u) << c.what << "\n" << run.output;
        ExpectLines(run, {c.line}, c.what);
    }
}

TEST_F(ExplainTest, EntriesAfterAGapAreShownAsNeverRead)
{
    SettingsKey::SetText(L"userGroup2", L"cn=developers,ou=groups,dc=example,dc=org");
    const AdminRun run = RunAdmin(L"explain frank", "frank-pw\n");
    EXPECT_EQ(run.exitCode, 1u) << run.output;
    ExpectLines(run, {"  userGroup2 = cn=developers,ou=groups,dc=example,dc=org   (never read: after the gap at userGroup1)",
                      "  primary group: cn=developers,ou=groups,dc=example,dc=org"},
                "a gap");
}

TEST_F(ExplainTest, AnUnreachableServerIsAnError)
{
    SettingsKey::SetText(L"port", std::to_wstring(ClosedPort()));
    const AdminRun run = RunAdmin(L"explain alice", "alice-pw\n");
    EXPECT_EQ(run.exitCode, 2u) << run.output;
    ExpectLines(run, {"decision: error: Error connecting to server"}, "unreachable");
}

TEST_F(ExplainTest, NoPasswordEverAppears)
{
    for (const char *password : {"Zq9-s3cret-pw", "alice-pw", "\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C"}) {
        for (const wchar_t *user : {L"alice", L"carol"}) {
            const AdminRun run = RunAdmin(std::wstring(L"explain ") + user, std::string(password) + "\n");
            EXPECT_EQ(run.output.find(password), std::string::npos) << "the password in\n" << run.output;
        }
    }
}

} // namespace
