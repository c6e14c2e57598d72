// Who the user is: exactly one entry of the user search holds the name typed, or no one logs on.
// One entry's password must never win another entry's groups or the administrator flag.
#include "scripted_ldap_server.h" // winsock2.h before windows.h
#include "corvane_plugin.h"
#include "settings_key.h"
#include "slapd_log.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace LdapReply;

const wchar_t kAuditors[] = L"cn=auditors,ou=groups,dc=example,dc=org";
const wchar_t kInterns[] = L"cn=interns,ou=groups,dc=example,dc=org";

struct UserCase {
    const char *what;
    const wchar_t *user;
    const wchar_t *password;
    int result;
    bool admin;
    size_t userBinds; // binds that name a DN, at the server
};

class UserEntryTest : public ::testing::Test {
protected:
    void TearDown() override { SettingsKey::Remove(); }
    CorvanePlugin plugin;
};

TEST_F(UserEntryTest, OnSlapdOnlyTheOneEntryHoldingTheNameIsTheUser)
{
    // auditors lists nina, nick and nicholas; interns mallory, casey and Casey. mallory's entry
    // also holds uid nina, and comes first; nick's alone holds nicholas.
    SettingsKey::ConfigureExampleOrg(LdapPort());
    SettingsKey::SetList(L"adminGroup", {kAuditors});
    SettingsKey::SetList(L"userGroup", {kInterns});
    const UserCase cases[] = {
        {"one entry", L"mallory", L"mallory-pw", 1, false, 1},
        {"two entries of one name", L"twin", L"twin-one-pw", 0, false, 0},
        {"two entries of one name, the second's password", L"twin", L"twin-two-pw", 0, false, 0},
        {"another entry holds the name as its second value: its password", L"nina", L"mallory-pw", 0, false, 0},
        {"another entry holds the name as its second value: her own password", L"nina", L"nina-pw", 0, false, 0},
        {"the second value, held by this entry alone", L"nicholas", L"nick-pw", 1, true, 1},
        {"names that differ only in letter case, in two entries", L"casey", L"casey-pw", 0, false, 0},
        {"the same, typed as the other entry spells it", L"Casey", L"Casey-pw", 0, false, 0},
        {"one entry, typed in other letter case", L"NICK", L"nick-pw", 1, true, 1},
    };
    for (const UserCase &c : cases) {
        SlapdLog log;
        log.Mark();
        const LogonOutcome got = RunLogon(plugin, c.user, c.password);
        EXPECT_EQ(got.result, c.result) << c.what;
        EXPECT_EQ(got.adminSet, c.admin) << c.what;
        EXPECT_EQ(got.errorText, L"") << c.what;
        // slapd logs each bind once with its method, the anonymous one with an empty DN.
        EXPECT_TRUE(log.WaitFor(" closed")) << c.what;
        size_t userBinds = 0;
        for (const std::string &line : log.Matching("BIND dn=\"uid="))
            userBinds += line.find(" method=128") != std::string::npos;
        EXPECT_EQ(userBinds, c.userBinds) << c.what;
    }
}

// The scripted server answers (uid=alice) as a directory that holds mallory's entry with alice as
// its second value may: alone, before alice's own entry, or after it.
TEST_F(UserEntryTest, OnAScriptedServerOnlyTheOneEntryHoldingTheNameIsTheUser)
{
    SettingsKey::ConfigureExampleOrg(Relay2Port());
    SettingsKey::ListAdminsAndStaff();
    SettingsKey::SetNumber(L"timeout", 5);
    const std::string alice = "uid=alice,ou=people,dc=example,dc=org";
    const std::string mallory = "uid=mallory,ou=people,dc=example,dc=org";
    const std::string admins = "cn=admins,ou=groups,dc=example,dc=org";
    const std::string aliceEntry = SearchEntry(alice, {{"gidNumber", {"5001"}}, {"uid", {"alice"}}});
    const std::string malloryEntry = SearchEntry(mallory, {{"gidNumber", {"5900"}}, {"uid", {"mallory", "alice"}}});
    const std::string look = SearchEntry("uid=alic\xC3\xA9,ou=people,dc=example,dc=org",
                                         {{"gidNumber", {"5001"}}, {"uid", {"alic\xC3\xA9"}}});
    std::vector<ScriptedReply> many;
    for (int i = 0; i < 17; ++i)
        many.push_back(SearchEntry("uid=x" + std::to_string(i) + ",ou=people,dc=example,dc=org", {{"uid", {"other"}}}));
    many.push_back(aliceEntry);
    many.push_back(SearchDone(0));
    const struct {
        const char *what;
        std::vector<ScriptedReply> userAnswer;
        int result;
        const char *boundAs; // the DN of the one bind as a user, or "" for none
    } cases[] = {
        {"alice's entry alone", {aliceEntry, SearchDone(0)}, 1, "uid=alice,ou=people,dc=example,dc=org"},
        // The directory says so, and no other entry says otherwise: mallory's entry is the user.
        {"mallory's entry alone", {malloryEntry, SearchDone(0)}, 1, "uid=mallory,ou=people,dc=example,dc=org"},
        {"mallory's entry before alice's", {malloryEntry, aliceEntry, SearchDone(0)}, 0, ""},
        {"mallory's entry after alice's", {aliceEntry, malloryEntry, SearchDone(0)}, 0, ""},
        {"a look-alike that the directory matched beside alice's", {look, aliceEntry, SearchDone(0)}, 1,
         "uid=alice,ou=people,dc=example,dc=org"},
        {"more entries than a user search may bring", many, 0, ""},
    };
    for (const auto &c : cases) {
        ScriptedLdapServer server(Relay2Port());
        ASSERT_TRUE(server.Listening());
        server.Answer(2, c.userAnswer);
        // The primary group 5001 is admins; 5900 is none. No memberships.
        server.Answer(3, {SearchEntry(admins), SearchDone(0)});
        const LogonOutcome got = RunLogon(plugin, L"alice", L"any-pw");
        EXPECT_EQ(got.result, c.result) << c.what;
        std::vector<std::string> bound;
        for (const SeenRequest &r : server.Requests())
            if (r.op == 0x60 && !r.dn.empty())
                bound.push_back(r.dn);
        EXPECT_EQ(bound.size(), *c.boundAs ? 1u : 0u) << c.what;
        if (!bound.empty()) {
            EXPECT_EQ(bound[0], c.boundAs) << c.what;
        }
    }
}

// Active Directory's users type name@suffix, and their principal name need not be their account
// name with the domain's suffix: it is searched as userPrincipalName first; the account name
// follows only when that found no one and the suffix is the domain's. On the scripted server:
// 1 the anonymous bind, then the user searches, the groups in the chain, the user's bind.
TEST_F(UserEntryTest, APrincipalNameIsSearchedAsOneFirst)
{
    SettingsKey::ConfigureExampleOrg(Relay2Port());
    for (const wchar_t *usual : {L"user_attribute", L"filter", L"groupAttribute"})
        SettingsKey::Delete(usual);
    SettingsKey::SetText(L"schema", L"ad");
    SettingsKey::SetText(L"domain", L"EXAMPLE example.com");
    SettingsKey::SetText(L"ad_groups", L"in_chain"); // one search for the groups, whatever the user's entry holds
    SettingsKey::SetList(L"adminGroup", {L"cn=admins,ou=groups,dc=example,dc=org"});
    SettingsKey::SetNumber(L"timeout", 5);
    const std::string mona = "cn=mona,ou=people,dc=example,dc=org", ben = "cn=ben,ou=people,dc=example,dc=org";
    const std::string monaEntry = SearchEntry(mona, {{"userPrincipalName", {"mona.lisa@corvane.test"}}});
    const std::string benByAccount = SearchEntry(ben, {{"sAMAccountName", {"ben"}}});
    const std::string benByPrincipal = SearchEntry(ben, {{"userPrincipalName", {"ben@example.com"}}});
    const std::string otherBen = SearchEntry("cn=ben2,ou=people,dc=example,dc=org",
                                             {{"userPrincipalName", {"ben@example.com"}}});
    const std::string admins = SearchEntry("cn=admins,ou=groups,dc=example,dc=org");
    const struct {
        const char *what;
        const wchar_t *typed;
        std::vector<std::vector<ScriptedReply>> answers; // from request 2 on
        int result;
        std::vector<std::string> searchedBy; // the attribute of each user search, in order
    } cases[] = {
        {"a principal name that is no account name", L"mona.lisa@corvane.test",
         {{monaEntry, SearchDone(0)}, {admins, SearchDone(0)}}, 1, {"userPrincipalName"}},
        {"the domain's suffix, no such principal name: the account name", L"ben@example.com",
         {{SearchDone(0)}, {benByAccount, SearchDone(0)}, {admins, SearchDone(0)}}, 1,
         {"userPrincipalName", "sAMAccountName"}},
        {"the domain's suffix and its principal name", L"ben@example.com",
         {{benByPrincipal, SearchDone(0)}, {admins, SearchDone(0)}}, 1, {"userPrincipalName"}},
        {"another suffix, no such principal name: no one", L"ben@example.org", {{SearchDone(0)}}, 0,
         {"userPrincipalName"}},
        {"two entries hold the principal name: no one, and no account search", L"ben@example.com",
         {{benByPrincipal, otherBen, SearchDone(0)}}, 0, {"userPrincipalName"}},
        {"a down-level name: the account name alone", L"EXAMPLE\\ben",
         {{benByAccount, SearchDone(0)}, {admins, SearchDone(0)}}, 1, {"sAMAccountName"}},
    };
    for (const auto &c : cases) {
        ScriptedLdapServer server(Relay2Port());
        ASSERT_TRUE(server.Listening());
        int request = 2;
        for (const auto &answer : c.answers)
            server.Answer(request++, answer);
        const LogonOutcome got = RunLogon(plugin, c.typed, L"any-pw");
        EXPECT_EQ(got.result, c.result) << c.what;
        EXPECT_EQ(got.adminSet, c.result == 1) << c.what;
        EXPECT_EQ(server.UserBindsSeen(), size_t(c.result)) << c.what;
        std::vector<std::string> searchedBy;
        for (const SeenRequest &r : server.Requests())
            for (const char *attribute : {"userPrincipalName", "sAMAccountName"})
                if (r.op == 0x63 && r.filter.find(attribute) != std::string::npos)
                    searchedBy.push_back(attribute);
        EXPECT_EQ(searchedBy, c.searchedBy) << c.what;
    }
}

} // namespace
