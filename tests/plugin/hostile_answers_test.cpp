// Answers no honest directory gives, from the tests' scripted server, through the real DLL: the
// plug-in decides only on what it asked for, chases no referral, and the host lives whatever
// message comes where.
#include "ldap_relay.h" // winsock2.h before windows.h
#include "scripted_ldap_server.h"
#include "scripted_alice.h"
#include "corvane_plugin.h"
#include "settings_key.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace LdapReply;

const std::string kAliceDn = "uid=alice,ou=people,dc=example,dc=org";
const std::string kAdminsDn = "cn=admins,ou=groups,dc=example,dc=org";
const std::string kStaffDn = "cn=staff,ou=groups,dc=example,dc=org";

// The numbered groups that the walks of groups are made of: cn=g0, cn=g1...
std::string GroupDn(int n) { return "cn=g" + std::to_string(n) + ",ou=groups,dc=example,dc=org"; }

class HostileAnswersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SettingsKey::ConfigureExampleOrg(Relay2Port());
        SettingsKey::ListAdminsAndStaff();
        SettingsKey::SetNumber(L"timeout", 2);
    }
    void TearDown() override { SettingsKey::Remove(); }

    CorvanePlugin plugin;
};

TEST_F(HostileAnswersTest, OnlyTheAnswerThatWasAskedForCounts)
{
    // A slapd behind a relay, where a referral points: it would allow alice and flag her.
    LdapRelay target(RelayPort(), LdapPort(), 1000);
    ASSERT_TRUE(target.Listening());
    const std::string referral = "ldap://127.0.0.1:" + std::to_string(RelayPort()) + "/";
    const std::string illFormed[] = {"cn=\xFF,ou=groups,dc=example,dc=org", "cn=\xE2\x82,ou=groups,dc=example,dc=org",
                                     "cn=\xC1\xA1,ou=groups,dc=example,dc=org"};
    const struct {
        const char *what;
        std::function<void(ScriptedLdapServer &)> script;
        int result;
        bool admin;
        size_t userBinds;
        const char *errorText;
    } cases[] = {
        {"the script as a directory answers", [](ScriptedLdapServer &) {}, 1, true, 1, ""},
        {"the user search referred elsewhere", [&](ScriptedLdapServer &s) {
             s.Answer(2, {SearchDone(10, {referral + "ou=people,dc=example,dc=org??sub?(uid=alice)"})});
         }, 0, false, 0, ""},
        {"the primary group search referred elsewhere", [&](ScriptedLdapServer &s) {
             s.Answer(3, {SearchDone(10, {referral + "ou=groups,dc=example,dc=org??sub?(gidNumber=5001)"})});
             s.Answer(4, {SearchDone(0)});
         }, 0, false, 0, ""},
        {"a membership answer holding a reference", [&](ScriptedLdapServer &s) {
             s.Answer(3, {SearchDone(0)});
             s.Answer(4, {SearchEntry(kAdminsDn), SearchReference({referral + "ou=groups,dc=example,dc=org"}),
                          SearchDone(0)});
         }, 0, false, 0, ""},
        {"the user's bind answered by a search done", [](ScriptedLdapServer &s) { s.Answer(5, {SearchDone(0)}); },
         0, false, 1, ""},
        {"the user's bind answered by an extended response", [](ScriptedLdapServer &s) {
             s.Answer(5, {ExtendedResponse(0)});
         }, 0, false, 1, ""},
        {"the anonymous bind answered by a search done", [](ScriptedLdapServer &s) { s.Answer(1, {SearchDone(0)}); },
         0, false, 0, "Error connecting to server"},
        {"an attribute not asked for first in the user's entry", [](ScriptedLdapServer &s) {
             s.Answer(2, {SearchEntry(kAliceDn, {{"uidNumber", {"5002"}}, {"gidNumber", {"5001"}}, {"uid", {"alice"}}}),
                          SearchDone(0)});
         }, 1, true, 1, ""},
        {"the user's entry without the name typed", [](ScriptedLdapServer &s) {
             s.Answer(2, {SearchEntry(kAliceDn, {{"gidNumber", {"5001"}}, {"uid", {"alicia"}}}), SearchDone(0)});
         }, 0, false, 0, ""},
        {"ill-formed UTF-8 group DNs beside a listed U+FFFD entry", [&](ScriptedLdapServer &s) {
             s.Answer(3, {SearchEntry(illFormed[0]), SearchDone(0)});
             s.Answer(4, {SearchEntry(illFormed[1]), SearchEntry(illFormed[2]), SearchDone(0)});
         }, 0, false, 0, ""},
        {"an ill-formed UTF-8 user DN", [](ScriptedLdapServer &s) {
             s.Answer(2, {SearchEntry("uid=alice\xFF,ou=people,dc=example,dc=org", {{"gidNumber", {"5001"}}, {"uid", {"alice"}}}),
                          SearchDone(0)});
         }, 0, false, 0, ""},
        {"a blank user DN", [](ScriptedLdapServer &s) {
             s.Answer(2, {SearchEntry(" ", {{"gidNumber", {"5001"}}, {"uid", {"alice"}}}), SearchDone(0)});
         }, 0, false, 0, ""},
        {"an empty user DN", [](ScriptedLdapServer &s) {
             s.Answer(2, {SearchEntry("", {{"gidNumber", {"5001"}}, {"uid", {"alice"}}}), SearchDone(0)});
         }, 0, false, 0, ""},
        {"a user DN that is no DN", [](ScriptedLdapServer &s) {
             s.Answer(2, {SearchEntry("alice", {{"gidNumber", {"5001"}}, {"uid", {"alice"}}}), SearchDone(0)});
         }, 0, false, 0, ""},
        {"intermediate responses before and between entries", [](ScriptedLdapServer &s) {
             s.Answer(2, {IntermediateResponse("1.3.6.1.4.1.4203.1.9.1.4"),
                          SearchEntry(kAliceDn, {{"gidNumber", {"5999"}}, {"uid", {"alice"}}}), SearchDone(0)});
             s.Answer(3, {SearchDone(0)});
             s.Answer(4, {IntermediateResponse("1.3.6.1.4.1.4203.1.9.1.4"), SearchEntry(kStaffDn),
                          IntermediateResponse("1.3.6.1.4.1.4203.1.9.1.4", "x"), SearchEntry(kAdminsDn),
                          SearchDone(0)});
         }, 1, true, 1, ""},
        // No part of a search's answer: the search fails and the logon with it, so neither the
        // other search's group nor the entry before the message counts.
        {"a bind response inside the membership answer", [](ScriptedLdapServer &s) {
             s.Answer(4, {SearchEntry(kStaffDn), BindResponse(0), SearchDone(0)});
         }, 0, false, 0, ""},
        {"an extended response inside the membership answer", [](ScriptedLdapServer &s) {
             s.Answer(4, {SearchEntry(kStaffDn), ExtendedResponse(0), SearchDone(0)});
         }, 0, false, 0, ""},
        {"a bind response inside the primary group answer", [](ScriptedLdapServer &s) {
             s.Answer(3, {SearchEntry(kAdminsDn), BindResponse(0), SearchDone(0)});
         }, 0, false, 0, ""},
        {"an extended response inside the primary group answer", [](ScriptedLdapServer &s) {
             s.Answer(3, {SearchEntry(kAdminsDn), ExtendedResponse(0), SearchDone(0)});
         }, 0, false, 0, ""},
    };
    // The listed entry that an ill-formed DN reads as, once the client repaired it.
    SettingsKey::SetText(L"adminGroup1", L"cn=\uFFFD,ou=groups,dc=example,dc=org");
    // Every one of these answers decides at once. Wine's client takes an extended response as the
    // end of the search's answer: a reader that passed over one would wait for the rest until the
    // limit.
    SettingsKey::SetNumber(L"timeout", 10);
    for (const auto &c : cases) {
        ScriptedLdapServer server(Relay2Port());
        ASSERT_TRUE(server.Listening());
        ScriptAlice(server);
        c.script(server);
        const DWORD start = GetTickCount();
        const LogonOutcome got = RunLogon(plugin, L"alice", L"alice-pw");
        EXPECT_LT(GetTickCount() - start, 5000u) << c.what << ": decided by the answer, not by the limit";
        EXPECT_EQ(got.result, c.result) << c.what;
        EXPECT_EQ(got.adminSet, c.admin) << c.what;
        EXPECT_EQ(std::string(got.errorText.begin(), got.errorText.end()), c.errorText) << c.what;
        EXPECT_EQ(got.otherChanges, "") << c.what;
        EXPECT_EQ(server.UserBindsSeen(), c.userBinds) << c.what;
        EXPECT_EQ(server.ConnectionsSeen(), 1) << c.what;
        if (std::string(c.what).find("first in the user's entry") != std::string::npos) {
            const std::vector<SeenRequest> requests = server.Requests();
            ASSERT_GE(requests.size(), 3u);
            EXPECT_EQ(requests[1].attributes, (std::vector<std::string>{"gidNumber", "uid"})) << c.what;
            EXPECT_NE(requests[2].filter.find("5001"), std::string::npos) << "the group by gidNumber's own value";
            EXPECT_EQ(requests[2].filter.find("5002"), std::string::npos) << "not by the first attribute's";
        }
    }
    EXPECT_EQ(target.RequestsSeen(), 0) << "no request ever reached the server a referral named";
}

TEST_F(HostileAnswersTest, SettingTextsAndValuesBeyondAsciiReachTheServerAsTheirUtf8)
{
    // slapd writes an attribute name it does not know as "1.1"; the scripted server shows the
    // bytes. (An attribute name beyond ASCII is no LDAP name; Wine's client refuses to put one in
    // a filter, so only the list of attributes asked for can carry it.)
    SettingsKey::SetText(L"groupAttribute", L"g\u012bdNumber");
    SettingsKey::SetText(L"user_container", L"ou=p\u0113ople,dc=example,dc=org");
    SettingsKey::SetText(L"base_dn", L"ou=gr\u014dups,dc=example,dc=org");
    {
        ScriptedLdapServer server(Relay2Port());
        ASSERT_TRUE(server.Listening());
        RunLogon(plugin, L"alice", L"alice-pw");
        const std::vector<SeenRequest> requests = server.Requests();
        ASSERT_GE(requests.size(), 2u);
        EXPECT_EQ(requests[1].attributes, (std::vector<std::string>{"g\xC4\xAB" "dNumber", "uid"}));
        EXPECT_EQ(requests[1].dn, "ou=p\xC4\x93ople,dc=example,dc=org");
    }
    // A primary-group value beyond ASCII: its bytes as the directory sent them, under a base
    // beyond ASCII.
    SettingsKey::SetText(L"groupAttribute", L"gidNumber");
    ScriptedLdapServer server(Relay2Port());
    ASSERT_TRUE(server.Listening());
    server.Answer(2, {SearchEntry(kAliceDn, {{"gidNumber", {"5\xC3\xA9"}}, {"uid", {"alice"}}}), SearchDone(0)});
    server.Answer(3, {SearchEntry(kAdminsDn), SearchDone(0)});
    const LogonOutcome got = RunLogon(plugin, L"alice", L"alice-pw");
    EXPECT_EQ(got.result, 1);
    EXPECT_TRUE(got.adminSet);
    const std::vector<SeenRequest> requests = server.Requests();
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(requests[2].filter, Tlv(0xa3, Tlv(0x04, "gidNumber") + Tlv(0x04, "5\xC3\xA9")));
    EXPECT_EQ(requests[2].dn, "ou=gr\xC5\x8Dups,dc=example,dc=org");
}

TEST_F(HostileAnswersTest, ValuesThatAreNotExactUtf8AreNeitherSentNorCompared)
{
    // E0 80 AF is "/" in an overlong form: a lenient decoder reads it as "cn=/", a repairing one
    // as U+FFFD. Either reading would be another value than the directory holds.
    const std::string overlong = "\xE0\x80\xAF";
    {
        ScriptedLdapServer server(Relay2Port());
        ASSERT_TRUE(server.Listening());
        server.Answer(2, {SearchEntry(kAliceDn, {{"gidNumber", {"5" + overlong}}, {"uid", {"alice"}}}), SearchDone(0)});
        const LogonOutcome got = RunLogon(plugin, L"alice", L"alice-pw");
        EXPECT_EQ(got.result, 0);
        size_t searches = 0;
        for (const SeenRequest &r : server.Requests()) {
            searches += r.op == 0x63;
            EXPECT_EQ(r.filter.find("gidNumber"), std::string::npos) << "no primary group searched by the value";
        }
        EXPECT_EQ(searches, 2u) << "the user and the memberships";
    }
    // As a group's DN, beside list entries that equal every reading of it.
    SettingsKey::SetList(L"adminGroup", {L"cn=/,ou=groups,dc=example,dc=org", L"cn=\uFFFD,ou=groups,dc=example,dc=org",
                                         L"cn=\uFFFD\uFFFD,ou=groups,dc=example,dc=org",
                                         L"cn=\uFFFD\uFFFD\uFFFD,ou=groups,dc=example,dc=org"});
    ScriptedLdapServer server(Relay2Port());
    ASSERT_TRUE(server.Listening());
    ScriptAlice(server);
    server.Answer(3, {SearchDone(0)});
    server.Answer(4, {SearchEntry("cn=" + overlong + ",ou=groups,dc=example,dc=org"), SearchDone(0)});
    const LogonOutcome got = RunLogon(plugin, L"alice", L"alice-pw");
    EXPECT_EQ(got.result, 0);
    EXPECT_FALSE(got.adminSet);
    EXPECT_EQ(server.UserBindsSeen(), 0u);
}

TEST_F(HostileAnswersTest, AnIncompleteLevelEndsTheWalkOfGroupsThatListGroups)
{
    // alice's direct groups are g1 (or g1 to g51, a level asked in two parts of 50 and 1); her
    // primary group is none. Request 5 is the first search of the level above them; a search
    // that should not be sent is scripted to find staff, and a bind not scripted succeeds.
    SettingsKey::SetText(L"schema", L"rfc2307bis");
    const std::string referral = "ldap://127.0.0.1:" + std::to_string(ClosedPort()) + "/ou=groups,dc=example,dc=org";
    const struct {
        const char *what;
        int direct;
        std::vector<std::vector<ScriptedReply>> from5; // the answers to requests 5, 6...
        int result;
        size_t searches;
    } cases[] = {
        {"a complete level, then staff above it", 1,
         {{SearchEntry(GroupDn(2)), SearchDone(0)}, {SearchEntry(kStaffDn), SearchDone(0)}}, 1, 6}, // and above staff
        {"cut by a size limit", 1, {{SearchEntry(GroupDn(2)), SearchEntry(kStaffDn), SearchDone(4)}}, 0, 4},
        {"holding a reference", 1,
         {{SearchEntry(GroupDn(2)), SearchEntry(kStaffDn), SearchReference({referral}), SearchDone(0)}}, 0, 4},
        {"ended by a referral", 1,
         {{SearchEntry(GroupDn(2)), SearchEntry(kStaffDn), SearchDone(10, {referral})}}, 0, 4},
        {"its first part cut: the second is not asked", 51,
         {{SearchEntry(GroupDn(100)), SearchDone(4)}, {SearchEntry(kStaffDn), SearchDone(0)}}, 0, 4},
        {"its second part cut: the level above the first is not asked", 51,
         {{SearchEntry(GroupDn(100)), SearchDone(0)}, {SearchEntry(GroupDn(101)), SearchDone(4)},
          {SearchEntry(kStaffDn), SearchDone(0)}}, 0, 5},
    };
    for (const auto &c : cases) {
        ScriptedLdapServer server(Relay2Port());
        ASSERT_TRUE(server.Listening());
        server.Answer(2, {SearchEntry(kAliceDn, {{"gidNumber", {"5999"}}, {"uid", {"alice"}}}), SearchDone(0)});
        server.Answer(3, {SearchDone(0)});
        std::vector<ScriptedReply> direct;
        for (int i = 1; i <= c.direct; ++i)
            direct.push_back(SearchEntry(GroupDn(i)));
        direct.push_back(SearchDone(0));
        server.Answer(4, std::move(direct));
        int request = 5;
        for (const auto &answer : c.from5)
            server.Answer(request++, answer);
        const LogonOutcome got = RunLogon(plugin, L"alice", L"alice-pw");
        EXPECT_EQ(got.result, c.result) << c.what;
        EXPECT_FALSE(got.adminSet) << c.what;
        EXPECT_EQ(server.UserBindsSeen(), size_t(c.result)) << c.what;
        const size_t searches = server.SearchesSeen();
        EXPECT_EQ(searches, c.searches) << c.what;
    }
}

TEST_F(HostileAnswersTest, TheThousandGroupsAreCountedOverThePrimaryGroupAndEveryLevel)
{
    // The primary group g0 is the first, the direct group g1 the second, and the level above g1
    // brings the rest: staff as the thousandth group in all, or as the thousand-and-first.
    SettingsKey::SetText(L"schema", L"rfc2307bis");
    SettingsKey::SetNumber(L"timeout", 20); // Wine's client reads such an answer in about three seconds
    for (const int staffAt : {1000, 1001}) {
        ScriptedLdapServer server(Relay2Port());
        ASSERT_TRUE(server.Listening());
        server.Answer(2, {SearchEntry(kAliceDn, {{"gidNumber", {"5000"}}, {"uid", {"alice"}}}), SearchDone(0)});
        server.Answer(3, {SearchEntry(GroupDn(0)), SearchDone(0)});
        server.Answer(4, {SearchEntry(GroupDn(1)), SearchDone(0)});
        std::vector<ScriptedReply> above;
        for (int at = 3; at <= 1100; ++at)
            above.push_back(SearchEntry(at == staffAt ? kStaffDn : GroupDn(at)));
        above.push_back(SearchDone(0));
        server.Answer(5, std::move(above));
        const LogonOutcome got = RunLogon(plugin, L"alice", L"alice-pw");
        EXPECT_EQ(got.result, staffAt == 1000 ? 1 : 0) << "staff as group " << staffAt;
        const size_t searches = server.SearchesSeen();
        EXPECT_EQ(searches, 4u) << "staff as group " << staffAt << ": the walk is full, no level above is asked";
    }
}

TEST_F(HostileAnswersTest, GroupsThatListGroupsCountAThousandGroupsAtMostAndEachOnce)
{
    // A membership answer of 1,200 groups, some named twice: the first thousand different ones
    // are put to the lists, nothing after them, and no level above is asked for.
    SettingsKey::SetText(L"schema", L"rfc2307bis");
    SettingsKey::SetNumber(L"timeout", 20); // Wine's client reads such an answer in about three seconds
    const struct {
        const char *what;
        int staffAt;    // where in the answer staff comes, 1-based
        bool repeats;   // the first ten groups come twice, before the rest
        int result;
    } cases[] = {
        {"staff as the thousandth group", 1000, false, 1},
        {"staff as the thousand-and-first", 1001, false, 0},
        {"repeats take no place among the thousand", 1000, true, 1},
    };
    for (const auto &c : cases) {
        ScriptedLdapServer server(Relay2Port());
        ASSERT_TRUE(server.Listening());
        server.Answer(2, {SearchEntry(kAliceDn, {{"gidNumber", {"5999"}}, {"uid", {"alice"}}}), SearchDone(0)});
        server.Answer(3, {SearchDone(0)});
        std::vector<ScriptedReply> groups;
        for (int i = 1; c.repeats && i <= 10; ++i)
            groups.push_back(SearchEntry(GroupDn(i)));
        for (int i = 1; i <= 1200; ++i)
            groups.push_back(SearchEntry(i == c.staffAt ? kStaffDn : GroupDn(i)));
        groups.push_back(SearchDone(0));
        server.Answer(4, std::move(groups));
        const LogonOutcome got = RunLogon(plugin, L"alice", L"alice-pw");
        EXPECT_EQ(got.result, c.result) << c.what;
        EXPECT_FALSE(got.adminSet) << c.what;
        EXPECT_EQ(server.UserBindsSeen(), size_t(c.result)) << c.what;
        const size_t searches = server.SearchesSeen();
        EXPECT_EQ(searches, 3u) << c.what << ": the user, the primary group, the memberships; no level above";
    }
}

// A memberOf value names a group wherever the server keeps it, but the logon's searches look under
// base_dn alone: a group outside it is none of the logon's, by memberOf as by a search. On the
// scripted server: 1 the anonymous bind, 2 the user search, 3 the primary group (none), then, with
// a nesting of one, the level above what memberOf listed, then the user's bind.
TEST_F(HostileAnswersTest, MemberOfValuesCountOnlyUnderBaseDn)
{
    const struct {
        const char *what;
        std::string memberOf; // the value, listed as the only administrator group
        int result;
        size_t searches;
    } cases[] = {
        {"under base_dn", "cn=admins,ou=groups,dc=example,dc=org", 1, 3},
        {"under base_dn spelt in other letter case", "cn=admins,OU=Groups,DC=Example,DC=org", 1, 3},
        {"base_dn itself", "ou=groups,dc=example,dc=org", 1, 3},
        {"outside base_dn", "cn=admins,ou=elsewhere,dc=example,dc=org", 0, 2},
        {"a name that only ends as base_dn does", "cn=admins,xou=groups,dc=example,dc=org", 0, 2},
        {"base_dn after an escaped comma, inside a value", "cn=admins\\,ou=groups,dc=example,dc=org", 0, 2},
    };
    for (const auto &c : cases) {
        SettingsKey::ConfigureMembersByDn(Relay2Port());
        SettingsKey::SetText(L"member_of", L"memberOf");
        SettingsKey::SetNumber(L"nesting", 1);
        SettingsKey::SetNumber(L"timeout", 5);
        SettingsKey::SetList(L"adminGroup", {Widen(c.memberOf)});
        ScriptedLdapServer server(Relay2Port());
        ASSERT_TRUE(server.Listening());
        server.Answer(2, {SearchEntry(kAliceDn, {{"gidNumber", {"5999"}}, {"uid", {"alice"}}, {"memberOf", {c.memberOf}}}),
                          SearchDone(0)});
        const LogonOutcome got = RunLogon(plugin, L"alice", L"alice-pw");
        EXPECT_EQ(got.result, c.result) << c.what;
        EXPECT_EQ(got.adminSet, c.result == 1) << c.what;
        EXPECT_EQ(server.UserBindsSeen(), size_t(c.result)) << c.what;
        EXPECT_EQ(server.SearchesSeen(), c.searches) << c.what << ": a group outside is not followed either";
    }
}

// With member_of, the user search goes without ManageDsaIT, so that a server that computes memberOf
// computes it; what the control protected still holds: a referral object under user_container
// comes back as a reference, which no logon follows, and the answer names no one.
TEST_F(HostileAnswersTest, WithMemberOfTheUserSearchGoesWithoutManageDsaItAndAReferenceNamesNoOne)
{
    const struct {
        const char *what;
        std::vector<ScriptedReply> userAnswer;
        int result;
    } cases[] = {
        {"the user's entry with its memberOf",
         {SearchEntry(kAliceDn, {{"gidNumber", {"5999"}}, {"uid", {"alice"}}, {"memberOf", {kAdminsDn}}}),
          SearchDone(0)},
         1},
        {"a reference beside the user's entry",
         {SearchReference({"ldap://ldap.example.com/uid=alice,ou=people,dc=example,dc=org"}),
          SearchEntry(kAliceDn, {{"gidNumber", {"5999"}}, {"uid", {"alice"}}, {"memberOf", {kAdminsDn}}}),
          SearchDone(0)},
         0},
    };
    for (const auto &c : cases) {
        SettingsKey::ConfigureMembersByDn(Relay2Port());
        SettingsKey::SetText(L"member_of", L"memberOf");
        SettingsKey::SetNumber(L"nesting", 0);
        SettingsKey::SetNumber(L"timeout", 5);
        ScriptedLdapServer server(Relay2Port());
        ASSERT_TRUE(server.Listening());
        server.Answer(2, c.userAnswer);
        const LogonOutcome got = RunLogon(plugin, L"alice", L"alice-pw");
        EXPECT_EQ(got.result, c.result) << c.what;
        EXPECT_EQ(server.UserBindsSeen(), size_t(c.result)) << c.what;
        const std::vector<SeenRequest> requests = server.Requests();
        ASSERT_GE(requests.size(), 2u) << c.what;
        EXPECT_FALSE(requests[1].controls) << c.what << ": the user search carries no control";
        for (size_t i = 2; i < requests.size(); ++i) {
            if (requests[i].op == 0x63) {
                EXPECT_TRUE(requests[i].controls) << c.what << ": the group searches still carry ManageDsaIT";
            }
        }
    }
}

} // namespace
