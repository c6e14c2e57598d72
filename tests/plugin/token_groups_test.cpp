// Active Directory's memberships from the user's tokenGroups (ad_groups token, the default) and
// from the matching rule in chain (ad_groups in_chain): the real DLL against the Samba fixture,
// over StartTLS and LDAPS, each row with every request that reached the server; and on the
// scripted server, the tokens no domain controller sends.
#include "scripted_ldap_server.h" // winsock2.h before windows.h
#include "admin_tool.h"
#include "corvane_plugin.h"
#include "logon_rows.h"
#include "samba_domain_test.h"
#include "settings_key.h"
#include "slapd_log.h"
#include "test_env.h"

#include <gtest/gtest.h>

namespace {

using namespace LdapReply;

// The lookup of the token's domain SIDs, in the token's order; a RID of 0 stands for the rest of
// the filter, whatever it holds (the entries made last have RIDs that other fixtures' entries move).
std::string Lookup(const std::vector<int> &rids)
{
    std::string filter;
    for (int rid : rids)
        filter += rid ? "(objectSid=" + SambaSid(rid) + ")" : "*";
    return rids.size() == 1 && rids[0] ? filter : "(|" + filter + (filter.back() == '*' ? "" : ")");
}

// With the token: the entry, its tokenGroups by a base search, one lookup; the bind when allowed.
std::vector<std::string> TokenSearches(const std::string &user, const std::vector<int> &rids, bool bind)
{
    std::vector<std::string> requests = {"(sAMAccountName=" + user + ")", "(objectClass=*)", Lookup(rids)};
    if (bind)
        requests.push_back("BIND @" + user);
    return requests;
}

// RIDs follow the order the fixture makes its entries in: 513 Domain Users, 1112 admins, 1113 staff,
// 1115 helpdesk, 1116 tier2, 1117 tier3, 1118 tier4, 1119 loop-a, 1120 loop-b, 1121 ops;
// BUILTIN\Users is in every token and never looked up.
class TokenGroupsSambaTest : public SambaDomainTest {};

TEST_P(TokenGroupsSambaTest, TheTokenFindsEveryDepthAndTheGroupsThatHoldThePrimaryGroup)
{
    for (const wchar_t *setting : {L"", L"token", L"TOKEN"}) {
        SettingsKey::SetText(L"ad_groups", setting);
        ExpectRows({
            {"the primary group, in the token", L"ben", L"ben-pw", 1, true, TokenSearches("ben", {513, 1112}, true)},
            {"a direct membership", L"carla", L"carla-pw", 1, false, TokenSearches("carla", {1113, 513}, true)},
            {"a group one level up", L"dan", L"dan-pw", 1, false, TokenSearches("dan", {1115, 1113, 513}, true)},
            {"two levels up", L"gus", L"gus-pw", 1, false, TokenSearches("gus", {1116, 1115, 1113, 513}, true)},
            {"three levels up", L"hana", L"hana-pw", 1, false,
             TokenSearches("hana", {1117, 1116, 1115, 1113, 513}, true)},
            {"four levels up", L"ivan", L"ivan-pw", 1, false,
             TokenSearches("ivan", {1118, 1117, 1116, 1115, 1113, 513}, true)},
            {"a cycle", L"luke", L"luke-pw", 1, false, TokenSearches("luke", {1119, 1120, 1114, 513}, true)},
            {"an administrator group above", L"mona", L"mona-pw", 1, true, TokenSearches("mona", {1121, 1112, 513}, true)},
            {"a listed group holds the primary group", L"pia", L"pia-pw", 1, false, TokenSearches("pia", {0}, true)},
            {"no group", L"erin", L"erin-pw", 0, false, TokenSearches("erin", {513}, false)},
            {"a wrong password", L"dan", L"Dan-pw", 0, false, TokenSearches("dan", {1115, 1113, 513}, true)},
            {"an empty password: no bind", L"dan", L"", 0, false, TokenSearches("dan", {1115, 1113, 513}, false)},
        });
    }
}

// Every name a Windows user types: a principal name that is no account name, the account name
// with the domain's suffix (no such principal name: then the account name), and the down-level
// name. mona is in ops, inside admins.
TEST_P(TokenGroupsSambaTest, EveryNameAUserTypesFindsTheOneEntry)
{
    auto by = [](const std::vector<std::string> &userSearches) {
        std::vector<std::string> requests = userSearches;
        for (const std::string &r : TokenSearches("mona", {1121, 1112, 513}, true))
            if (r.rfind("(sAMAccountName=", 0) != 0)
                requests.push_back(r);
        return requests;
    };
    ExpectRows({
        {"the principal name", L"mona.lisa@corvane.test", L"mona-pw", 1, true,
         by({"(userPrincipalName=mona.lisa@corvane.test)"})},
        {"the principal name in capitals", L"MONA.LISA@CORVANE.TEST", L"mona-pw", 1, true,
         by({"(userPrincipalName=MONA.LISA@CORVANE.TEST)"})},
        {"the account name with the domain's suffix", L"mona@example.com", L"mona-pw", 1, true,
         by({"(userPrincipalName=mona@example.com)", "(sAMAccountName=mona)"})},
        {"the down-level name", L"EXAMPLE\\mona", L"mona-pw", 1, true, by({"(sAMAccountName=mona)"})},
        {"the principal name's own part, another suffix", L"mona.lisa@example.org", L"mona-pw", 0, false,
         {"(userPrincipalName=mona.lisa@example.org)"}},
    });
}

TEST_P(TokenGroupsSambaTest, TheChainMissesTheGroupsThatHoldThePrimaryGroup)
{
    for (const wchar_t *setting : {L"in_chain", L"In_Chain"}) {
        SettingsKey::SetText(L"ad_groups", setting);
        ExpectRows({
            {"the primary group, by SID", L"ben", L"ben-pw", 1, true, SambaChainSearches("ben", 1112, true)},
            {"a direct membership", L"carla", L"carla-pw", 1, false, SambaChainSearches("carla", 513, true)},
            {"four levels up", L"ivan", L"ivan-pw", 1, false, SambaChainSearches("ivan", 513, true)},
            {"a cycle", L"luke", L"luke-pw", 1, false, SambaChainSearches("luke", 513, true)},
            {"an administrator group above", L"mona", L"mona-pw", 1, true, SambaChainSearches("mona", 513, true)},
            {"a listed group holds the primary group: not found", L"pia", L"pia-pw", 0, false,
             {"(sAMAccountName=pia)", "(objectSid=" + std::string(kSambaDomainSid) + "-*",
              "(member:1.2.840.113556.1.4.1941:=@pia)"}},
            {"no group", L"erin", L"erin-pw", 0, false, SambaChainSearches("erin", 513, false)},
        });
    }
}

// explain names the token's searches as the decision makes them.
TEST_P(TokenGroupsSambaTest, ExplainShowsTheTokenAndItsLookup)
{
    const AdminRun run = RunAdmin(L"explain EXAMPLE\\pia", "pia-pw\n");
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    ExpectOutputHolds(run,
                      {"  groupAttribute: not set (the primary group among the user's tokenGroups)\n",
                       "  ad_groups: token\n",
                       "search (token groups): base \"CN=pia,OU=people,DC=example,DC=com\", filter (objectClass=*), "
                       "attributes tokenGroups,objectSid -> result 0 (success), 1 entry\n",
                       "search (token groups, lookup 1): base \"DC=example,DC=com\", filter (|(objectSid=" +
                           SambaSid(513) + ")(objectSid=",
                       "  token groups, lookup 1: CN=staff,OU=groups,DC=example,DC=com\n    not in adminGroup\n"
                       "    matches userGroup0\n",
                       "groups found by the user's tokenGroups (security groups at every depth, the primary group "
                       "among them), each counted once: 3\n",
                       "!search (primary group)", "!1.2.840.113556.1.4.1941"},
                      "explain");
}

INSTANTIATE_TEST_SUITE_P(Transports, TokenGroupsSambaTest, ::testing::Values(L"starttls", L"ldaps"));

// --- the scripted server ----------------------------------------------------------------------
// 1 the anonymous bind, 2 the user search, 3 the token's base search, 4... the lookups, then the
// user's bind.

const char kUserDn[] = "cn=ben,ou=people,dc=example,dc=org";
const char kAdmins[] = "cn=admins,ou=groups,dc=example,dc=org";

// A binary SID: revision 1, the authority, the parts.
std::string BinarySid(unsigned char authority, const std::vector<unsigned long> &parts)
{
    std::string sid = {'\x01', static_cast<char>(parts.size()), 0, 0, 0, 0, 0, static_cast<char>(authority)};
    for (unsigned long part : parts)
        for (int shift = 0; shift < 32; shift += 8)
            sid += static_cast<char>((part >> shift) & 0xFF);
    return sid;
}
std::string DomainSid(unsigned long rid) { return BinarySid(5, {21, 1004336348, 1177238915, 682003330, rid}); }

// The filter element as the client sends it: (objectSid=S) for one, (|...) for more.
std::string SidAssertion(unsigned long rid)
{
    return Tlv(0xA3, Tlv(0x04, "objectSid") + Tlv(0x04, SambaSid(static_cast<int>(rid))));
}
std::string LookupFilter(const std::vector<unsigned long> &rids)
{
    if (rids.size() == 1)
        return SidAssertion(rids[0]);
    std::string items;
    for (unsigned long rid : rids)
        items += SidAssertion(rid);
    return Tlv(0xA1, items);
}

class TokenGroupsScriptedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SettingsKey::ConfigureExampleOrg(Relay2Port());
        for (const wchar_t *usual : {L"user_attribute", L"filter", L"groupAttribute"})
            SettingsKey::Delete(usual);
        SettingsKey::SetText(L"schema", L"ad");
        SettingsKey::SetList(L"adminGroup", {L"cn=admins,ou=groups,dc=example,dc=org"});
        SettingsKey::SetNumber(L"timeout", 5);
        server.Answer(2, {SearchEntry(kUserDn, {{"sAMAccountName", {"ben"}},
                                                {"objectSid", {DomainSid(1104)}},
                                                {"primaryGroupID", {"513"}}}),
                          SearchDone(0)});
    }
    void TearDown() override { SettingsKey::Remove(); }

    // The searches after request `after` of their connection (2: the user's), as the server saw
    // them from its request `from` on (0: all of them).
    std::vector<SeenRequest> SearchesAfter(int after, size_t from = 0) const
    {
        const std::vector<SeenRequest> all = server.Requests();
        std::vector<SeenRequest> searches;
        for (size_t i = from; i < all.size(); ++i)
            if (all[i].op == 0x63 && all[i].number > after)
                searches.push_back(all[i]);
        return searches;
    }

    ScriptedLdapServer server{Relay2Port()};
    CorvanePlugin plugin;
};

std::string TokenEntry(const std::vector<std::string> &token, const std::string &dn = kUserDn)
{
    return SearchEntry(dn, {{"objectSid", {DomainSid(1104)}}, {"tokenGroups", token}});
}

TEST_F(TokenGroupsScriptedTest, ATokenThatIsNoTokenFindsNothing)
{
    ASSERT_TRUE(server.Listening());
    std::string truncated = DomainSid(1112);
    truncated.pop_back();
    std::string revision2 = DomainSid(1112);
    revision2[0] = 2;
    const struct {
        const char *what;
        std::vector<ScriptedReply> token;
        int result;
        size_t lookups;
    } cases[] = {
        {"a token of the administrators' group: allowed", {TokenEntry({DomainSid(1112)}), SearchDone(0)}, 1, 1},
        {"no tokenGroups", {SearchEntry(kUserDn, {{"objectSid", {DomainSid(1104)}}}), SearchDone(0)}, 0, 0},
        {"an empty tokenGroups", {TokenEntry({}), SearchDone(0)}, 0, 0},
        {"a value that is too short", {TokenEntry({DomainSid(1112), truncated}), SearchDone(0)}, 0, 0},
        {"a value of another revision", {TokenEntry({DomainSid(1112), revision2}), SearchDone(0)}, 0, 0},
        {"a value of no bytes", {TokenEntry({DomainSid(1112), std::string()}), SearchDone(0)}, 0, 0},
        {"no objectSid", {SearchEntry(kUserDn, {{"tokenGroups", {DomainSid(1112)}}}), SearchDone(0)}, 0, 0},
        {"another entry's token", {TokenEntry({DomainSid(1112)}, "cn=eve,ou=people,dc=example,dc=org"), SearchDone(0)},
         0, 0},
        {"two entries", {TokenEntry({DomainSid(1112)}), TokenEntry({DomainSid(1112)}), SearchDone(0)}, 0, 0},
        {"an answer that ended in an error", {TokenEntry({DomainSid(1112)}), SearchDone(4)}, 0, 0},
        {"an answer with a search reference", {TokenEntry({DomainSid(1112)}),
                                               SearchReference({"ldap://other.example.org/"}), SearchDone(0)}, 0, 0},
    };
    for (const auto &c : cases) {
        server.Answer(3, c.token);
        server.Answer(4, {SearchEntry(kAdmins), SearchDone(0)});
        const size_t before = server.Requests().size();
        const LogonOutcome got = RunLogon(plugin, L"ben", L"ben-pw");
        EXPECT_EQ(got.result, c.result) << c.what;
        EXPECT_EQ(got.adminSet, c.result == 1) << c.what;
        EXPECT_EQ(got.errorText, L"") << c.what;
        const std::vector<SeenRequest> searches = SearchesAfter(2, before);
        ASSERT_GE(searches.size(), 1u) << c.what;
        // The token alone, by a base search of the user's DN: no search of the primary group.
        EXPECT_EQ(searches[0].scope, 0) << c.what;
        EXPECT_EQ(searches[0].dn, kUserDn) << c.what;
        EXPECT_EQ(searches[0].attributes, (std::vector<std::string>{"tokenGroups", "objectSid"})) << c.what;
        EXPECT_EQ(searches.size() - 1, c.lookups) << c.what;
        if (c.lookups) {
            EXPECT_EQ(searches[1].filter, LookupFilter({1112})) << c.what;
        }
    }
}

TEST_F(TokenGroupsScriptedTest, OnlyTheSidsOfTheUsersDomainAreLookedUp)
{
    ASSERT_TRUE(server.Listening());
    server.Answer(3, {TokenEntry({BinarySid(5, {32, 544}),                               // BUILTIN\Administrators
                                  DomainSid(513), BinarySid(1, {0}),                      // Everyone
                                  BinarySid(5, {21, 1004336348, 1177238915, 682003331, 1112}), // another domain
                                  BinarySid(5, {21, 1004336348, 1177238915, 1112}),       // fewer parts
                                  BinarySid(4, {21, 1004336348, 1177238915, 682003330, 1112}), // another authority
                                  DomainSid(1112)}),
                      SearchDone(0)});
    server.Answer(4, {SearchEntry(kAdmins), SearchDone(0)});
    const LogonOutcome got = RunLogon(plugin, L"ben", L"ben-pw");
    EXPECT_EQ(got.result, 1);
    EXPECT_TRUE(got.adminSet);
    const std::vector<SeenRequest> searches = SearchesAfter(2);
    ASSERT_EQ(searches.size(), 2u);
    EXPECT_EQ(searches[1].filter, LookupFilter({513, 1112}));
    EXPECT_EQ(searches[1].attributes, (std::vector<std::string>{"1.1"}));
    EXPECT_EQ(searches[1].dn, "ou=groups,dc=example,dc=org");
}

TEST_F(TokenGroupsScriptedTest, SixtyDomainSidsAreLookedUpFiftyASearch)
{
    ASSERT_TRUE(server.Listening());
    std::vector<std::string> token;
    std::vector<unsigned long> first, second;
    for (unsigned long rid = 2000; rid < 2060; ++rid) {
        token.push_back(DomainSid(rid));
        (rid < 2050 ? first : second).push_back(rid);
    }
    token.push_back(DomainSid(1112));
    second.push_back(1112);
    server.Answer(3, {TokenEntry(token), SearchDone(0)});
    const struct {
        const char *what;
        std::vector<ScriptedReply> firstAnswer, secondAnswer;
        int result;
        size_t lookups;
    } cases[] = {
        {"the administrators in the second lookup", {SearchDone(0)}, {SearchEntry(kAdmins), SearchDone(0)}, 1, 2},
        {"the second lookup ended in an error: nothing of it counts", {SearchDone(0)},
         {SearchEntry(kAdmins), SearchDone(4)}, 0, 2},
        {"the first lookup ended in an error: the second is not sent", {SearchDone(4)},
         {SearchEntry(kAdmins), SearchDone(0)}, 0, 1},
    };
    for (const auto &c : cases) {
        server.Answer(4, c.firstAnswer);
        server.Answer(5, c.secondAnswer);
        const size_t before = server.Requests().size();
        const LogonOutcome got = RunLogon(plugin, L"ben", L"ben-pw");
        EXPECT_EQ(got.result, c.result) << c.what;
        EXPECT_EQ(got.errorText, L"") << c.what;
        const std::vector<SeenRequest> lookups = SearchesAfter(3, before);
        ASSERT_EQ(lookups.size(), c.lookups) << c.what;
        EXPECT_EQ(lookups[0].filter, LookupFilter(first)) << c.what;
        if (c.lookups == 2) {
            EXPECT_EQ(lookups[1].filter, LookupFilter(second)) << c.what;
        }
    }
}

// ad_groups in_chain keeps the primary group's search and the chain; a value Corvane does not
// know refuses every logon as a server that cannot be reached, with nothing sent.
TEST_F(TokenGroupsScriptedTest, TheSettingChoosesTheSearchesAndAnUnknownValueRefusesAll)
{
    ASSERT_TRUE(server.Listening());
    server.Answer(3, {SearchEntry(kAdmins), SearchDone(0)});
    SettingsKey::SetText(L"ad_groups", L"in_chain");
    LogonOutcome got = RunLogon(plugin, L"ben", L"ben-pw");
    EXPECT_EQ(got.result, 1);
    std::vector<SeenRequest> searches = SearchesAfter(2);
    ASSERT_EQ(searches.size(), 2u);
    EXPECT_EQ(searches[0].filter, SidAssertion(513));
    EXPECT_EQ(searches[1].filter.substr(0, 1), "\xA9"); // the extensible match of the chain

    for (const wchar_t *unknown : {L"chain", L"tokens", L"token "}) {
        SettingsKey::SetText(L"ad_groups", unknown);
        const int requests = server.RequestsSeen();
        got = RunLogon(plugin, L"ben", L"ben-pw");
        EXPECT_EQ(got.result, 0) << Utf8(unknown);
        EXPECT_EQ(got.errorText, L"Error connecting to server") << Utf8(unknown);
        EXPECT_EQ(server.RequestsSeen(), requests) << Utf8(unknown);
        const AdminRun check = RunAdmin(L"check");
        ExpectOutputHolds(check, {"ad_groups: not understood (token, the default, or in_chain)"}, Utf8(unknown));
    }
    SettingsKey::SetText(L"ad_groups", L"in_chain");
    SettingsKey::SetText(L"schema", L"rfc2307bis");
    ExpectOutputHolds(RunAdmin(L"check"), {"ad_groups: read only under schema ad: ignored under rfc2307bis"},
                      "under another schema");
}

} // namespace
