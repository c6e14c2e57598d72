// The directory session against the tests' real slapd servers.
#include "connection_settings.h"
#include "directory_session.h"
#include "settings_key.h"
#include "slapd_log.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A session as a logon opens it, on the settings as they stand now.
DirectorySession OpenSession()
{
    static LogonClock clock; // unbounded until a setting bounds it: outlives every session
    return OpenDirectorySession(SettingsReader::Open(), clock);
}

const WCHAR kAliceDn[] = L"uid=alice,ou=people,dc=example,dc=org";
// The narrow twin of kAliceDn, for log patterns. Both must spell the same DN.
const char kAliceDnText[] = "uid=alice,ou=people,dc=example,dc=org";

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SettingsKey::ConfigureExampleOrg(LdapPort());
        log.Mark();
    }
    void TearDown() override { SettingsKey::Remove(); }
    SlapdLog log;
};

// The server list as the failover walks it. A logon cannot show a tab's part: Wine's client
// splits a host text at a tab by itself.
TEST(ServerListTest, BlanksAndTabsSeparateTheServers)
{
    const struct {
        const wchar_t *list;
        std::vector<std::wstring> servers;
    } cases[] = {
        {L"a b", {L"a", L"b"}},
        {L"a\tb", {L"a", L"b"}},
        {L"\ta \t b\t", {L"a", L"b"}},
        {L"ldap1.example.org:389\t\tldap2.example.org", {L"ldap1.example.org:389", L"ldap2.example.org"}},
        {L"a", {L"a"}},
        {L"", {}},
        {L" \t ", {}},
    };
    for (const auto &c : cases) {
        std::vector<std::wstring> got;
        const WCHAR *next = c.list;
        WCHAR host[kNarrowTextBlock];
        for (int i = 0; i < 10 && NextServer(next, host); ++i)
            got.push_back(host);
        const std::wstring list(c.list);
        EXPECT_EQ(got, c.servers) << "\"" << std::string(list.begin(), list.end()) << "\"";
    }
}

TEST_F(SessionTest, PortTextReachesTheServerAsItsNumber)
{
    const std::wstring port = std::to_wstring(LdapPort());
    for (const std::wstring &text : {port, L"  " + port, port + L"abc"}) {
        SettingsKey::SetText(L"port", text);
        DirectorySession session = OpenSession();
        EXPECT_TRUE(session) << "port text \"" << std::string(text.begin(), text.end()) << "\"";
    }
    EXPECT_TRUE(log.WaitFor("BIND dn=\"\" method=128", 3)) << "three anonymous binds";
    EXPECT_TRUE(log.WaitFor(" closed", 3)) << "three sessions ended with their holders";
}

TEST_F(SessionTest, UnreachableOrRefusingServerLeavesNoSession)
{
    SettingsKey::SetText(L"port", std::to_wstring(ClosedPort()));
    EXPECT_FALSE(OpenSession());

    SlapdLog noAnonLog("CORVANE_NOANON_LOG");
    noAnonLog.Mark();
    SettingsKey::SetText(L"port", std::to_wstring(NoAnonPort()));
    EXPECT_FALSE(OpenSession());
    EXPECT_TRUE(noAnonLog.WaitFor("BIND dn=\"\" method=128")) << "the anonymous bind was asked and refused";
    EXPECT_TRUE(noAnonLog.WaitFor(" closed")) << "the refused session was ended";
}

TEST_F(SessionTest, VerifyUserPasswordBindsAsTheUserOnlyWithAPassword)
{
    {
        DirectorySession session = OpenSession();
        ASSERT_TRUE(session);
        DirectorySession &s = session;
        EXPECT_TRUE(VerifyUserPassword(s, kAliceDn, L"alice-pw"));
        EXPECT_FALSE(VerifyUserPassword(s, kAliceDn, L"Alice-pw"));
        EXPECT_FALSE(VerifyUserPassword(s, kAliceDn, std::wstring(kMaxPasswordUnits, L'p').c_str())) << "sent";
        EXPECT_FALSE(VerifyUserPassword(s, kAliceDn, std::wstring(kMaxPasswordUnits + 1, L'p').c_str()))
            << "not sent";
        EXPECT_FALSE(VerifyUserPassword(s, kAliceDn, L""));
        EXPECT_FALSE(VerifyUserPassword(s, kAliceDn, nullptr));
        EXPECT_FALSE(VerifyUserPassword(s, L"", L"alice-pw"));
        EXPECT_FALSE(VerifyUserPassword(s, nullptr, L"alice-pw"));
        EXPECT_FALSE(VerifyUserPassword(s, L"uid=nobody,ou=people,dc=example,dc=org", L"alice-pw"));
    }
    DirectorySession none;
    EXPECT_FALSE(VerifyUserPassword(none, kAliceDn, L"alice-pw")) << "no session, no bind";

    // The right, the wrong and the longest password reached the server; the empty and the
    // over-long one, the missing DN and the call without a session never did.
    EXPECT_EQ(log.Matching(std::string("BIND dn=\"") + kAliceDnText + "\" method=128").size(), 3u);
    EXPECT_EQ(log.Matching("BIND dn=\"uid=nobody,ou=people,dc=example,dc=org\" method=128").size(), 1u);
    EXPECT_EQ(log.Matching("BIND dn=\"\" method=128").size(), 1u) << "only the session's anonymous bind";
}

} // namespace
