// Directories whose groups list members by DN, other groups among them: the real DLL against a
// slapd and a 389 Directory Server that hold the same users and groups (tests/ldap/directory-bis.ldif,
// tests/ldap/dirsrv-nested.ldif). Each row gives the result, the flag and every request that
// reached the server, as its log shows them.
#include "logon_rows.h"
#include "settings_key.h"
#include "slapd_log.h"
#include "test_env.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace {

// Sends logons through the DLL and compares the result, the administrator flag and the trail of
// requests with rows of expected values. A test opens one server's log, configures the plug-in for
// that server's port, changes settings such as nesting or member_of, and hands log and rows to
// ExpectRows. Log and port have to belong to the same server, or the trail would be looked for in
// the wrong place. MemberRows serves both the slapd and the 389 Directory Server test, so the two
// must draw the same requests.
const char kConnectionError[] = "Error connecting to server";

using Row = LogonRow;

// Shorthand for the trails: @ben stands for uid=ben,ou=people,dc=example,dc=org and #staff for
// cn=staff,ou=groups,dc=example,dc=org.
const TrailNames kNames{"uid=", ",ou=people,dc=example,dc=org", "cn=", ",ou=groups,dc=example,dc=org"};

// The rows that hold for every server of this layout when the memberships are searched for
// (no member_of), with the usual nesting of three levels.
const std::vector<Row> &MemberRows()
{
    static const std::vector<Row> rows = {
        {"the primary group, by gidNumber", L"ben", L"ben-pw", 1, true,
         {"(uid=ben)", "(gidNumber=5001)", "(member=@ben)", "BIND @ben"}},
        {"a direct membership", L"carla", L"carla-pw", 1, false,
         {"(uid=carla)", "(gidNumber=5999)", "(member=@carla)", "(member=#staff)", "BIND @carla"}},
        {"a group one level up", L"dan", L"dan-pw", 1, false,
         {"(uid=dan)", "(gidNumber=5999)", "(member=@dan)", "(member=#helpdesk)", "(member=#staff)", "BIND @dan"}},
        {"a group two levels up", L"gus", L"gus-pw", 1, false,
         {"(uid=gus)", "(gidNumber=5999)", "(member=@gus)", "(member=#tier2)", "(member=#helpdesk)",
          "(member=#staff)", "BIND @gus"}},
        {"a group three levels up", L"hana", L"hana-pw", 1, false,
         {"(uid=hana)", "(gidNumber=5999)", "(member=@hana)", "(member=#tier3)", "(member=#tier2)",
          "(member=#helpdesk)", "BIND @hana"}},
        {"four levels up: past the nesting, no fourth search", L"ivan", L"ivan-pw", 0, false,
         {"(uid=ivan)", "(gidNumber=5999)", "(member=@ivan)", "(member=#tier4)", "(member=#tier3)",
          "(member=#tier2)"}},
        {"a cycle ends, and the group it reaches counts", L"luke", L"luke-pw", 1, false,
         {"(uid=luke)", "(gidNumber=5999)", "(member=@luke)", "(member=#loop-a)", "(member=#loop-b)",
          "(member=#developers)", "BIND @luke"}},
        {"an administrator group one level up", L"mona", L"mona-pw", 1, true,
         {"(uid=mona)", "(gidNumber=5999)", "(member=@mona)", "(member=#ops)", "(member=#admins)", "BIND @mona"}},
        // Met first as the primary group, then as a membership: the groups above it are followed.
        {"the primary group is also a membership", L"pia", L"pia-pw", 1, true,
         {"(uid=pia)", "(gidNumber=5002)", "(member=@pia)", "(member=#ops)", "(member=#admins)", "BIND @pia"}},
        {"no group", L"erin", L"erin-pw", 0, false, {"(uid=erin)", "(gidNumber=5999)", "(member=@erin)"}},
        {"a wrong password", L"dan", L"Dan-pw", 0, false,
         {"(uid=dan)", "(gidNumber=5999)", "(member=@dan)", "(member=#helpdesk)", "(member=#staff)", "BIND @dan"}},
        {"an empty password: no bind", L"carla", L"", 0, false,
         {"(uid=carla)", "(gidNumber=5999)", "(member=@carla)", "(member=#staff)"}},
        // Only Active Directory's layout knows domains: elsewhere such a name is searched as typed.
        {"a down-level name is searched as typed", L"EXAMPLE\\ben", L"ben-pw", 0, false, {"(uid=EXAMPLE\\5Cben)"}},
        {"a user principal name is searched as typed", L"ben@example.com", L"ben-pw", 0, false,
         {"(uid=ben@example.com)"}},
        {"another domain's name is searched as typed", L"OTHER\\ben", L"ben-pw", 0, false, {"(uid=OTHER\\5Cben)"}},
    };
    return rows;
}

// The rows that hold for every server that lists a user's groups at any depth in memberOf, with
// member_of set: the membership search is not sent, and one search asks for the groups above
// all of them together, none of which is new.
const std::vector<Row> &MemberOfRows()
{
    static const std::vector<Row> rows = {
        {"memberOf: the primary group", L"ben", L"ben-pw", 1, true, {"(uid=ben)", "(gidNumber=5001)", "BIND @ben"}},
        {"memberOf: a direct membership", L"carla", L"carla-pw", 1, false,
         {"(uid=carla)", "(gidNumber=5999)", "(member=#staff)", "BIND @carla"}},
        {"memberOf: four levels up, listed by the server", L"ivan", L"ivan-pw", 1, false,
         {"(uid=ivan)", "(gidNumber=5999)", "(|(member=*", "BIND @ivan"}},
        {"memberOf: a cycle", L"luke", L"luke-pw", 1, false,
         {"(uid=luke)", "(gidNumber=5999)", "(|(member=*", "BIND @luke"}},
        {"memberOf: an administrator group above", L"mona", L"mona-pw", 1, true,
         {"(uid=mona)", "(gidNumber=5999)", "(|(member=*", "BIND @mona"}},
        {"memberOf: no group", L"erin", L"erin-pw", 0, false, {"(uid=erin)", "(gidNumber=5999)"}},
        {"memberOf: a wrong password", L"carla", L"wrong", 0, false,
         {"(uid=carla)", "(gidNumber=5999)", "(member=#staff)", "BIND @carla"}},
    };
    return rows;
}

class NestedGroupsTest : public ::testing::Test {
protected:
    void TearDown() override { SettingsKey::Remove(); }

    void Configure(const char *portVariable)
    {
        SettingsKey::ConfigureMembersByDn(atoi(RequiredEnv(portVariable).c_str()));
    }

    void ExpectRows(SlapdLog &log, const std::vector<Row> &rows, const char *server)
    {
        ExpectLogonRows(plugin, log, kNames, {}, rows, server);
    }

    CorvanePlugin plugin;
};

TEST_F(NestedGroupsTest, SlapdWithMembersByDn)
{
    SlapdLog log("CORVANE_BIS_LOG");
    Configure("CORVANE_BIS_PORT");
    ExpectRows(log, MemberRows(), "slapd");
}

TEST_F(NestedGroupsTest, DirectoryServerWithMembersByDn)
{
    SlapdLog log("CORVANE_DIRSRV_LOG");
    Configure("CORVANE_DIRSRV_PORT");
    ExpectRows(log, MemberRows(), "389-ds");
}

TEST_F(NestedGroupsTest, TheNestingSettingCountsLevelsAboveTheDirectGroups)
{
    SlapdLog log("CORVANE_BIS_LOG");
    Configure("CORVANE_BIS_PORT");
    // With no level above allowed, carla's trail loses its (member=#staff) search, and dan, who is
    // in staff only through helpdesk, is refused without a bind.
    SettingsKey::SetNumber(L"nesting", 0);
    ExpectRows(log, {
        {"nesting 0: direct groups only", L"carla", L"carla-pw", 1, false,
         {"(uid=carla)", "(gidNumber=5999)", "(member=@carla)", "BIND @carla"}},
        {"nesting 0: one level up is past it", L"dan", L"dan-pw", 0, false,
         {"(uid=dan)", "(gidNumber=5999)", "(member=@dan)"}},
    }, "slapd");
    // The fourth level adds one search, (member=#helpdesk), which finds staff, the group ivan
    // could not reach with three.
    SettingsKey::SetNumber(L"nesting", 4);
    ExpectRows(log, {
        {"nesting 4: four levels up", L"ivan", L"ivan-pw", 1, false,
         {"(uid=ivan)", "(gidNumber=5999)", "(member=@ivan)", "(member=#tier4)", "(member=#tier3)",
          "(member=#tier2)", "(member=#helpdesk)", "BIND @ivan"}},
    }, "slapd");
}

TEST_F(NestedGroupsTest, ALevelOfManyGroupsIsAskedFiftyAtATime)
{
    SlapdLog log("CORVANE_BIS_LOG");
    Configure("CORVANE_BIS_PORT");
    // One level keeps the trail to the two filters below; a higher number would go on to ask about
    // the groups these find.
    SettingsKey::SetNumber(L"nesting", 1);
    // Sixty groups make one filter of fifty terms and one of ten. wide-60 falls in the second, so
    // wendy gets in only if the remainder is asked for too.
    std::string first = "(|", second = "(|";
    for (int i = 1; i <= 60; ++i) {
        char name[16];
        snprintf(name, sizeof name, "wide-%02d", i);
        (i <= 50 ? first : second) += kNames.Expand(std::string("(member=#") + name + ")");
    }
    ExpectRows(log, {{"sixty direct groups, the last a member of staff", L"wendy", L"wendy-pw", 1, false,
                    {"(uid=wendy)", "(gidNumber=5999)", "(member=@wendy)", first + ")", second + ")", "BIND @wendy"}}},
              "slapd");
}

TEST_F(NestedGroupsTest, DirectoryServerWithMemberOf)
{
    // The memberOf plug-in lists every group a user is in, at any depth: the membership search is
    // not sent, and one search asks for the groups above all of them together, which the
    // server's order of values decides; none of those is new.
    SlapdLog log("CORVANE_DIRSRV_LOG"), whole("CORVANE_DIRSRV_LOG");
    Configure("CORVANE_DIRSRV_PORT");
    SettingsKey::SetText(L"member_of", L"memberOf");
    whole.Mark();
    ExpectRows(log, MemberOfRows(), "389-ds");
    EXPECT_EQ(whole.Matching("attrs=\"gidNumber uid memberOf\"").size(), 7u) << "the user search asks for memberOf";
}

// OpenLDAP's dynlist computes memberOf at every depth, but not under ManageDsaIT: the user search
// of a logon that reads member_of goes without that control. As on 389 Directory Server, the
// membership search is not sent.
TEST_F(NestedGroupsTest, SlapdWithDynlistMemberOf)
{
    SlapdLog log("CORVANE_DYNLIST_LOG");
    Configure("CORVANE_DYNLIST_PORT");
    SettingsKey::SetText(L"member_of", L"memberOf");
    ExpectRows(log, MemberOfRows(), "slapd with dynlist");
}

TEST_F(NestedGroupsTest, ASchemaCorvaneDoesNotKnowRefusesWithoutARequest)
{
    SlapdLog log("CORVANE_BIS_LOG");
    Configure("CORVANE_BIS_PORT");
    const struct {
        const char *what;
        const wchar_t *schema;
        bool numberWrong;
        const char *errorText;
    } cases[] = {
        {"letter case aside", L"RFC2307bis", false, ""},
        {"an unknown schema", L"rfc2307bis2", false, kConnectionError},
        {"blanks are no part of a name", L" ad", false, kConnectionError},
        {"nesting as text", L"rfc2307bis", true, kConnectionError},
    };
    // The nesting row has to come last: its text value stays in the key, so a row after it would
    // be refused for nesting and not for its schema.
    for (const auto &c : cases) {
        SettingsKey::SetText(L"schema", c.schema);
        if (c.numberWrong)
            SettingsKey::SetText(L"nesting", L"3");
        log.Mark();
        const LogonOutcome got = RunLogon(plugin, L"carla", L"carla-pw");
        // An empty error text marks the row whose logon succeeds, so the expected result is
        // derived from it.
        EXPECT_EQ(got.result, *c.errorText ? 0 : 1) << c.what;
        std::string error(got.errorText.begin(), got.errorText.end());
        EXPECT_EQ(error, c.errorText) << c.what;
        if (*c.errorText) {
            EXPECT_EQ(log.LinesSinceMark().size(), 0u) << c.what << ": nothing reached the server";
        }
    }
}

} // namespace
