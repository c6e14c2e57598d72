// corvane-admin explain: one logon through the plug-in's own code, step by step, against the
// tests' directories: slapd (memberUid, and groups of member DNs), 389 Directory Server with
// memberOf, and a Samba AD domain controller.
#include "admin_tool.h"
#include "settings_key.h"
#include "test_env.h"

#include <gtest/gtest.h>

namespace {

// One explain run: the user, the password typed, the exit code, and lines the output must hold.
struct ExplainCase {
    const char *what;
    const wchar_t *user;
    // Handed to RunAdmin as typed input, so the line end belongs to the value: "\n" alone is an
    // empty password, which the second case uses to get as far as the group match and still be
    // refused.
    std::string password;
    // In these tests 0 goes with an allowed logon and 1 with a refused one; a directory that
    // cannot be reached gives 2, which AnUnreachableServerIsAnError checks.
    unsigned long exitCode;
    // Substrings of the output, with their leading blanks. The backing arrays live as long as the
    // table the list was written in, so a copy of a case must not outlive that table.
    std::initializer_list<const char *> lines;
};

// The settings are shared state behind static calls, not members of the fixture, so a test may
// overwrite single values after SetUp, and the tool sees whatever was stored last before it is
// run.
class ExplainTest : public ::testing::Test {
protected:
    // Leaves a configuration under which alice is allowed by adminGroup0 (cn=admins) and bob by
    // userGroup0 (cn=staff), while userGroup1 stays empty. The tests below change one value of it
    // or replace it altogether.
    void SetUp() override
    {
        SettingsKey::ConfigureExampleOrg(LdapPort());
        SettingsKey::ListAdminsAndStaff();
    }
    // GoogleTest calls this after a failed assertion too, so no test's settings are left for the
    // next one.
    void TearDown() override { SettingsKey::Remove(); }
};

// Looks for each text anywhere in the output, so a fragment such as "  port: " holds whatever port
// the test directory got. The order of the texts is not checked; where order matters, one text has
// to span the lines with \n. EXPECT rather than ASSERT lets one run report every text that is
// absent.
void ExpectLines(const AdminRun &run, std::initializer_list<const char *> lines, const char *what)
{
    for (const char *line : lines)
        EXPECT_NE(run.output.find(line), std::string::npos) << what << ": no \"" << line << "\" in\n" << run.output;
}

// Each case ends the logon at a different point. For alice the path is the primary group: her
// gidNumber 5001 becomes the filter (gidNumber=5001), which finds cn=admins, the value of
// adminGroup0. bob gets in through a membership instead, and carol's only leads to cn=visitors,
// which is in neither list. For zoe the membership filter must say memberUid=Zoe, as the entry
// spells it, not as typed.
TEST_F(ExplainTest, EveryStepAndTheDecision)
{
    const ExplainCase cases[] = {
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
        {"a name the entry spells otherwise", L"zoe", "zoe-pw\n", 0,
         {"  name in the entry: Zoe\n  the name typed was \"zoe\", the entry spells it \"Zoe\": the membership "
          "search used the entry's spelling\n",
          "filter (memberUid=Zoe), attributes 1.1 -> result 0 (success), 1 entry\n", "decision: allowed"}},
    };
    for (const auto &c : cases) {
        const AdminRun run = RunAdmin(std::wstring(L"explain ") + c.user, c.password);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what << "\n" << run.output;
        ExpectLines(run, c.lines, c.what);
    }
}

// alice types her right password and her primary group is cn=admins, so the altered text in
// adminGroup0 is the one reason for exit code 1. The comparison is thus exact, down to case and
// blanks, and the output has to name the spelling that would match.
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
        // Overwrites the same value each round, so nothing of the previous case remains;
        // userGroup0 keeps cn=staff from SetUp.
        SettingsKey::SetText(L"adminGroup0", c.entry);
        const AdminRun run = RunAdmin(L"explain alice", "alice-pw\n");
        EXPECT_EQ(run.exitCode, 1u) << c.what << "\n" << run.output;
        ExpectLines(run, {c.line}, c.what);
    }
}

TEST_F(ExplainTest, EntriesAfterAGapAreShownAsNeverRead)
{
    // SetUp fills userGroup0 only, so storing index 2 leaves userGroup1 as the gap. The value is
    // frank's own primary group: if reading went on past the gap he would be allowed, and exit
    // code 1 shows that it does not.
    SettingsKey::SetText(L"userGroup2", L"cn=developers,ou=groups,dc=example,dc=org");
    const AdminRun run = RunAdmin(L"explain frank", "frank-pw\n");
    EXPECT_EQ(run.exitCode, 1u) << run.output;
    ExpectLines(run, {"  userGroup2 = cn=developers,ou=groups,dc=example,dc=org   (never read: after the gap at userGroup1)",
                      "  primary group: cn=developers,ou=groups,dc=example,dc=org"},
                "a gap");
}

TEST_F(ExplainTest, AnUnreachableServerIsAnError)
{
    // Replaces the port stored by SetUp with one where nothing listens. User and password stay
    // valid, so the failure comes from the connection alone, and code 2 lets a script tell it from
    // a refusal.
    SettingsKey::SetText(L"port", std::to_wstring(ClosedPort()));
    const AdminRun run = RunAdmin(L"explain alice", "alice-pw\n");
    EXPECT_EQ(run.exitCode, 2u) << run.output;
    ExpectLines(run, {"decision: error: Error connecting to server"}, "unreachable");
}

// Six runs: three passwords for a user in a listed group and for one in none. "alice-pw" is right
// for alice and wrong for carol, so accepted and refused passwords are both covered. Exit codes
// differ between the runs and are not compared.
TEST_F(ExplainTest, NoPasswordEverAppears)
{
    for (const char *password : {"Zq9-s3cret-pw", "alice-pw", "\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C"}) {
        for (const wchar_t *user : {L"alice", L"carol"}) {
            const AdminRun run = RunAdmin(std::wstring(L"explain ") + user, std::string(password) + "\n");
            // Searched without the line end, so the password is found in the middle of a line too.
            // A new password here must not be part of ordinary output: "alice" would fail, since
            // the user's DN contains it.
            EXPECT_EQ(run.output.find(password), std::string::npos) << "the password in\n" << run.output;
        }
    }
}


// Joined by the compiler from adjacent literals, so the argument must itself be a string literal;
// GROUP("staff") gives "cn=staff,ou=groups,dc=example,dc=org".
#define GROUP(name) "cn=" name ",ou=groups,dc=example,dc=org"

// The walk starts at the direct groups and asks, level by level, which groups list those just
// found. It ends when a level brings nothing new or when nesting is used up. luke's case shows why
// each group counts once: his groups form a cycle, yet level 3 reports none and the walk stops.
TEST_F(ExplainTest, EachLevelOfNestedGroups)
{
    const struct {
        const char *what;
        // A plain function pointer, so only lambdas without captures fit; ports are therefore
        // fetched inside the lambda when the case runs.
        void (*configure)();
        const wchar_t *user;
        std::string password;
        unsigned long exitCode;
        // Many of these texts span several lines with \n, which ties a group to the verdict
        // printed directly below it.
        std::initializer_list<const char *> lines;
    } cases[] = {
        {"the usual names shown for settings not set", [] { SettingsKey::ConfigureMembersByDn(BisPort()); }, L"carla",
         "carla-pw\n", 0,
         {"  filter: not set (member, the usual name under rfc2307bis)\n",
          "  user_attribute: not set (uid, the usual name under rfc2307bis)\n",
          "  groupAttribute: not set (gidNumber, the usual name under rfc2307bis)\n", "  schema: rfc2307bis\n",
          "  nesting: 3 levels\n", "  member_of: not set\n",
          "search (memberships): base \"ou=groups,dc=example,dc=org\", filter "
          "(member=uid=carla,ou=people,dc=example,dc=org), attributes 1.1 -> result 0 (success), 1 entry\n",
          "  membership: " GROUP("staff") "\n    not in adminGroup\n    matches userGroup0\n",
          "search (nested groups, level 1): base \"ou=groups,dc=example,dc=org\", filter (member=" GROUP("staff")
          "), attributes 1.1 -> result 0 (success), 0 entries\n",
          "groups found, each counted once: 1 direct, level 1: none\n"
          "  level 1 found no group not met before: the walk ends there\n",
          "decision: allowed: membership matches userGroup0\n"}},
        {"a group one level up", [] { SettingsKey::ConfigureMembersByDn(BisPort()); }, L"dan", "dan-pw\n", 0,
         {"  membership: " GROUP("helpdesk") "\n",
          "search (nested groups, level 1): base \"ou=groups,dc=example,dc=org\", filter (member=" GROUP("helpdesk")
          "), attributes 1.1 -> result 0 (success), 1 entry\n  nested groups, level 1: " GROUP("staff") "\n",
          "search (nested groups, level 2): base \"ou=groups,dc=example,dc=org\", filter (member=" GROUP("staff") ")",
          "groups found, each counted once: 1 direct, level 1: 1, level 2: none\n",
          "decision: allowed: a group 1 level above the direct ones matches userGroup0\n"}},
        {"four levels up, past the nesting", [] { SettingsKey::ConfigureMembersByDn(BisPort()); }, L"ivan", "ivan-pw\n", 1,
         {"  nested groups, level 1: " GROUP("tier3") "\n", "  nested groups, level 2: " GROUP("tier2") "\n",
          "  nested groups, level 3: " GROUP("helpdesk") "\n",
          "groups found, each counted once: 1 direct, level 1: 1, level 2: 1, level 3: 1\n"
          "  nesting is 3: the groups that list those of level 3 are not looked for (raise nesting to follow them)\n",
          "decision: refused: none of the user's groups is in either list\n"}},
        {"four levels up, with nesting 4", [] {
             SettingsKey::ConfigureMembersByDn(BisPort());
             // ivan's groups climb through tier3, tier2 and helpdesk at levels 1 to 3, and staff
             // comes at level 4. The case above stops one level short and refuses him; one more
             // level allows him.
             SettingsKey::SetNumber(L"nesting", 4);
         }, L"ivan", "ivan-pw\n", 0,
         {"  nesting: 4 levels\n", "  nested groups, level 4: " GROUP("staff") "\n    not in adminGroup\n"
          "    matches userGroup0\n",
          "decision: allowed: a group 4 levels above the direct ones matches userGroup0\n"}},
        {"nesting 0: the direct groups alone", [] {
             SettingsKey::ConfigureMembersByDn(BisPort());
             // dan is allowed only through staff, one level above his direct group helpdesk, so 0
             // turns the earlier acceptance into a refusal.
             SettingsKey::SetNumber(L"nesting", 0);
         }, L"dan", "dan-pw\n", 1,
         {"groups found, each counted once: 1 direct\n"
          "  nesting is 0: the groups that list the direct ones are not looked for\n"}},
        {"a cycle: each group once", [] { SettingsKey::ConfigureMembersByDn(BisPort()); }, L"luke", "luke-pw\n", 0,
         {"  nested groups, level 1: " GROUP("loop-b") "\n", "  nested groups, level 2: " GROUP("developers") "\n",
          "groups found, each counted once: 1 direct, level 1: 1, level 2: 1, level 3: none\n",
          "decision: allowed: a group 2 levels above the direct ones matches userGroup1\n"}},
        {"an administrator group above", [] { SettingsKey::ConfigureMembersByDn(BisPort()); }, L"mona", "mona-pw\n", 0,
         {"  nested groups, level 1: " GROUP("admins") "\n    matches adminGroup0\n",
          "decision: allowed as an administrator: a group 1 level above the direct ones matches adminGroup0\n"}},
        {"sixty direct groups: one level asked in two searches", [] {
             SettingsKey::ConfigureMembersByDn(BisPort());
             // One level is enough to see the split: the first filter starts at wide-01 and the
             // second at wide-51, so the 60 direct groups are asked about as 50 and then 10. The
             // count must still read as a single level.
             SettingsKey::SetNumber(L"nesting", 1);
         }, L"wendy", "wendy-pw\n", 0,
         {"search (nested groups, level 1): base \"ou=groups,dc=example,dc=org\", filter (|(member=" GROUP("wide-01")
          ")(member=" GROUP("wide-02") ")",
          "search (nested groups, level 1): base \"ou=groups,dc=example,dc=org\", filter (|(member=" GROUP("wide-51")
          ")",
          "groups found, each counted once: 60 direct, level 1: 1\n"}},
        {"member_of where the server keeps no such attribute", [] {
             SettingsKey::ConfigureMembersByDn(BisPort());
             // carla was allowed through the membership search in the first case. Naming an
             // attribute replaces that search, so on a server without it she has no direct group
             // and is refused.
             SettingsKey::SetText(L"member_of", L"memberOf");
         }, L"carla", "carla-pw\n", 1,
         {"  member_of: memberOf\n", "attributes gidNumber,uid,memberOf -> result 0",
          "groups found, each counted once: no direct (memberOf values)\n"
          "  the user's entry holds no member_of value, and the membership search is not sent"}},
        {"the memberOf values of 389 Directory Server", [] {
             SettingsKey::ConfigureMembersByDn(DirsrvPort());
             // The same setting where the server does fill the attribute. Its values already
             // include staff, four levels up for ivan in the walk above, so it counts as direct
             // and level 1 adds nothing.
             SettingsKey::SetText(L"member_of", L"memberOf");
         }, L"ivan", "ivan-pw\n", 0,
         {"  memberOf: " GROUP("tier4") "\n", "  memberOf: " GROUP("staff") "\n    not in adminGroup\n"
          "    matches userGroup0\n",
          "groups found, each counted once: 5 direct (memberOf values), level 1: none\n",
          "decision: allowed: a memberOf value matches userGroup0\n"}},
        {"settings the schema does not read", [] {
             // Repeats what SetUp stored, because the earlier cases have replaced it with other
             // directories. The two values added below must be shown as not read and leave bob's
             // decision as it was.
             SettingsKey::ConfigureExampleOrg(LdapPort());
             SettingsKey::ListAdminsAndStaff();
             SettingsKey::SetNumber(L"nesting", 2);
             SettingsKey::SetText(L"domain", L"EXAMPLE");
         }, L"bob", "bob-pw\n", 0,
         {"  schema: rfc2307 (not set)\n", "  nesting: 2 levels (not read)\n", "  domain: EXAMPLE (not read)\n",
          "decision: allowed: membership matches userGroup0\n"}},
    };
    for (const auto &c : cases) {
        // Nothing is removed between cases, so each relies on its Configure call to undo the one
        // before: the cycle case expects the usual three levels right after a case that stored
        // nesting 0.
        c.configure();
        const AdminRun run = RunAdmin(std::wstring(L"explain ") + c.user, c.password);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what << "\n" << run.output;
        ExpectLines(run, c.lines, c.what);
    }
}

// Active Directory with ad_groups in_chain: the primary group by the SID made of the user's
// objectSid and primaryGroupID, every other group in the one search by the matching rule in chain.
TEST_F(ExplainTest, TheSidOfThePrimaryGroupAndTheChain)
{
    // Replaces the settings from SetUp. The values below go in afterwards, so that they are added
    // to this configuration.
    SettingsKey::ConfigureSambaDomain(L"ldaps");
    SettingsKey::SetText(L"port", L"636");
    SettingsKey::SetText(L"ad_groups", L"in_chain");
    // Stored by the tool's own command, with the password on its input. ASSERT, because without
    // the bind password the cases below would all fail for that one reason; TearDown still runs.
    ASSERT_EQ(RunAdmin(L"set-bind-password", "reader-pw\n").exitCode, 0u);
    // The user is typed as DOMAIN\name and as name@domain, and the filter for ben holds the bare
    // name. The group SID is the user's domain SID with primaryGroupID as its last part: 1112
    // leads to admins, 513 to Domain Users. ivan's staff group, four levels up, must arrive from
    // the single membership search, with no level-by-level walk.
    const ExplainCase cases[] = {
        {"the primary group by SID", L"EXAMPLE\\ben", "ben-pw\n", 0,
         {"  groupAttribute: not set (the primary group by objectSid and primaryGroupID)\n",
          "  user_attribute: not set (sAMAccountName, the usual name under ad)\n",
          "search (user): base \"OU=people,DC=example,DC=com\", filter (sAMAccountName=ben), attributes "
          "sAMAccountName,objectSid,primaryGroupID -> result 0 (success), 1 entry\n",
          "  primary group SID: S-1-5-21-1004336348-1177238915-682003330-1112 (the domain of objectSid, the RID in "
          "primaryGroupID)\n",
          "search (primary group): base \"DC=example,DC=com\", filter "
          "(objectSid=S-1-5-21-1004336348-1177238915-682003330-1112), attributes 1.1 -> result 0 (success), 1 entry\n"
          "  primary group: CN=admins,OU=groups,DC=example,DC=com\n    matches adminGroup0\n",
          "decision: allowed as an administrator: primary group matches adminGroup0\n"}},
        {"four levels up in one search", L"ivan@example.com", "ivan-pw\n", 0,
         {"  primary group SID: S-1-5-21-1004336348-1177238915-682003330-513 (",
          "  primary group: CN=Domain Users,CN=Users,DC=example,DC=com\n",
          "search (memberships): base \"DC=example,DC=com\", filter "
          "(member:1.2.840.113556.1.4.1941:=CN=ivan,OU=people,DC=example,DC=com), attributes 1.1 -> result 0",
          "  membership: CN=staff,OU=groups,DC=example,DC=com\n    not in adminGroup\n    matches userGroup0\n",
          "groups found by the matching rule in chain (every depth, in one search), each counted once: 5\n",
          "decision: allowed: membership matches userGroup0\n"}},
    };
    for (const auto &c : cases) {
        const AdminRun run = RunAdmin(std::wstring(L"explain ") + c.user, c.password);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what << "\n" << run.output;
        ExpectLines(run, c.lines, c.what);
    }
}

} // namespace
