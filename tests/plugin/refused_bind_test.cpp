// The search account's refused password, through the real DLL on the tests' scripted server:
// once refused with invalidCredentials, no logon of the process sends it again, nor connects at
// all, until another password is stored or bind_dn changes; nothing else is remembered.
#include "scripted_ldap_server.h" // winsock2.h before windows.h
#include "scripted_alice.h"
#include "admin_tool.h"
#include "corvane_plugin.h"
#include "settings_key.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

using namespace LdapReply;

const WCHAR kReader[] = L"cn=directory-reader,dc=example,dc=org";
const std::wstring kConnectionError = L"Error connecting to server";

// A bind refused with Active Directory's diagnostic text for a wrong password.
std::string RefusedBind(int code)
{
    return Tlv(0x61, Tlv(0x0a, std::string(1, static_cast<char>(code))) + Tlv(0x04, "") +
                         Tlv(0x04, "80090308: LdapErr: DSID-0C09042F, comment: AcceptSecurityContext error, "
                                   "data 52e, v2580"));
}

void StoreBindPassword(const std::string &password)
{
    ASSERT_EQ(RunAdmin(L"set-bind-password", password + "\n").exitCode, 0u);
}

class RefusedBindTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Listening());
        SettingsKey::ConfigureExampleOrg(Relay2Port());
        SettingsKey::ListAdminsAndStaff();
        SettingsKey::SetNumber(L"timeout", 2);
        SettingsKey::SetText(L"bind_dn", kReader);
        ScriptAlice(server);
    }
    void TearDown() override { SettingsKey::Remove(); }

    // A logon that ends with the connection error, and how long it took.
    ULONGLONG FailedLogon(const char *what)
    {
        const ULONGLONG start = GetTickCount64();
        const LogonOutcome got = RunLogon(plugin, L"alice", L"alice-pw");
        const ULONGLONG took = GetTickCount64() - start;
        EXPECT_EQ(got.result, 0) << what;
        EXPECT_EQ(got.errorText, kConnectionError) << what;
        return took;
    }

    ScriptedLdapServer server{Relay2Port()};
    CorvanePlugin plugin;
};

TEST_F(RefusedBindTest, ARefusedPasswordIsNotSentAgain)
{
    StoreBindPassword("not-the-reader-pw");
    server.Answer(1, {RefusedBind(49)});
    FailedLogon("the refusal");
    ASSERT_EQ(server.ConnectionsSeen(), 1);
    EXPECT_EQ(server.UserBindsSeen(), 1u);
    // A logon that connected now would wait out the limit of 2 s.
    server.SilentFrom(1);
    for (int logon = 0; logon < 10; ++logon)
        EXPECT_LT(FailedLogon("after the refusal"), 500u) << "at once, logon " << logon;
    EXPECT_EQ(server.ConnectionsSeen(), 1) << "no connection at all";
}

// Each row: a fresh refusal, a logon that sends nothing, then the change, after which the next
// logon binds again (the server now takes it) and alice is allowed.
TEST_F(RefusedBindTest, AnotherPasswordOrBindDnEndsIt)
{
    const struct {
        const char *what;
        std::function<void()> change;
        std::string boundAs;
    } cases[] = {
        {"another password stored", [] { StoreBindPassword("reader-pw"); }, "cn=directory-reader,dc=example,dc=org"},
        {"the same password stored again (unlocked, or right after all)",
         [] { StoreBindPassword("not-the-reader-pw"); }, "cn=directory-reader,dc=example,dc=org"},
        {"bind_dn changed", [] { SettingsKey::SetText(L"bind_dn", L"cn=other-reader,dc=example,dc=org"); },
         "cn=other-reader,dc=example,dc=org"},
        {"bind_dn in other letter case", [] { SettingsKey::SetText(L"bind_dn", L"CN=directory-reader,dc=example,dc=org"); },
         "CN=directory-reader,dc=example,dc=org"},
    };
    for (const auto &c : cases) {
        SettingsKey::SetText(L"bind_dn", kReader);
        StoreBindPassword("not-the-reader-pw");
        server.Answer(1, {RefusedBind(49)});
        const int before = server.ConnectionsSeen();
        FailedLogon(c.what);
        FailedLogon(c.what);
        EXPECT_EQ(server.ConnectionsSeen(), before + 1) << c.what << ": the second logon sends nothing";

        c.change();
        server.Answer(1, {BindResponse(0)});
        const LogonOutcome got = RunLogon(plugin, L"alice", L"alice-pw");
        EXPECT_EQ(got.result, 1) << c.what;
        EXPECT_EQ(server.ConnectionsSeen(), before + 2) << c.what;
        const std::vector<SeenRequest> requests = server.Requests();
        const auto firstOfLast = std::find_if(requests.begin(), requests.end(), [&](const SeenRequest &r) {
            return r.connection == before + 2 && r.number == 1;
        });
        ASSERT_NE(firstOfLast, requests.end()) << c.what;
        EXPECT_EQ(firstOfLast->dn, c.boundAs) << c.what;
    }
}

// The same account is on every server of the list: the refusal ends the logon there.
TEST_F(RefusedBindTest, NoOtherServerIsAsked)
{
    ScriptedLdapServer second(RelayPort());
    ASSERT_TRUE(second.Listening());
    ScriptAlice(second);
    SettingsKey::SetText(L"server", L"127.0.0.1:" + std::to_wstring(Relay2Port()) + L" 127.0.0.1:" +
                                        std::to_wstring(RelayPort()));
    StoreBindPassword("not-the-reader-pw");
    const struct {
        const char *what;
        int code;
        int result;
        int secondConnections;
    } cases[] = {
        {"the first refuses the password", 49, 0, 0},
        {"the memo ends the next logon before the first", 49, 0, 0},
        {"the first refuses otherwise (unwillingToPerform): the second serves", 53, 1, 1},
    };
    for (const auto &c : cases) {
        if (c.code != 49)
            StoreBindPassword("reader-pw");
        server.Answer(1, {RefusedBind(c.code)});
        const int before = second.ConnectionsSeen();
        const LogonOutcome got = RunLogon(plugin, L"alice", L"alice-pw");
        EXPECT_EQ(got.result, c.result) << c.what;
        EXPECT_EQ(second.ConnectionsSeen() - before, c.secondConnections) << c.what;
    }
    EXPECT_EQ(server.ConnectionsSeen(), 2) << "the second logon reached no server";
}

// Each row: a first logon refused in its own way, then a second logon, which connects again.
TEST_F(RefusedBindTest, NothingElseIsRemembered)
{
    const struct {
        const char *what;
        std::function<void(ScriptedLdapServer &)> script;
        bool anonymous;
    } cases[] = {
        {"the anonymous bind refused with invalidCredentials", [](ScriptedLdapServer &s) { s.Answer(1, {RefusedBind(49)}); },
         true},
        {"the search account refused with unwillingToPerform", [](ScriptedLdapServer &s) { s.Answer(1, {RefusedBind(53)}); },
         false},
        {"the search account refused with inappropriateAuthentication",
         [](ScriptedLdapServer &s) { s.Answer(1, {RefusedBind(48)}); }, false},
        {"the user's own password refused", [](ScriptedLdapServer &s) {
             s.Answer(1, {BindResponse(0)});
             s.Answer(5, {RefusedBind(49)});
         }, false},
        {"the search account's bind never answered", [](ScriptedLdapServer &s) { s.Answer(1, {}); }, false},
    };
    for (const auto &c : cases) {
        if (c.anonymous)
            SettingsKey::Delete(L"bind_dn");
        else
            SettingsKey::SetText(L"bind_dn", kReader);
        StoreBindPassword("reader-pw");
        c.script(server);
        const int before = server.ConnectionsSeen();
        RunLogon(plugin, L"alice", L"alice-pw");
        RunLogon(plugin, L"alice", L"alice-pw");
        EXPECT_EQ(server.ConnectionsSeen(), before + 2) << c.what;
        server.Answer(5, {BindResponse(0)});
    }
}

// A refusal of the search account leaves an anonymous session alone.
TEST_F(RefusedBindTest, AnAnonymousSessionIsUnaffected)
{
    StoreBindPassword("not-the-reader-pw");
    server.Answer(1, {RefusedBind(49)});
    FailedLogon("the search account refused");
    SettingsKey::Delete(L"bind_dn");
    server.Answer(1, {BindResponse(0)});
    EXPECT_EQ(RunLogon(plugin, L"alice", L"alice-pw").result, 1);
    EXPECT_EQ(server.ConnectionsSeen(), 2);
}

} // namespace
