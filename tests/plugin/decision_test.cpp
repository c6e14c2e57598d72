// The logon decision end to end: the real DLL against the tests' real slapd.
#include "ldap_relay.h" // winsock2.h before windows.h
#include "corvane_plugin.h"
#include "settings_key.h"
#include "slapd_log.h"
#include "test_env.h"

#include <gtest/gtest.h>

namespace {

const WCHAR kAdmins[] = L"cn=admins,ou=groups,dc=example,dc=org";
const WCHAR kNetadmins[] = L"cn=netadmins,ou=groups,dc=example,dc=org";
const WCHAR kStaff[] = L"cn=staff,ou=groups,dc=example,dc=org";
const WCHAR kDevelopers[] = L"cn=developers,ou=groups,dc=example,dc=org";

struct Logon {
    const char *what;
    std::wstring user;
    std::wstring password;
    int result;
    bool adminSet;
    LONG isAdminBefore = 0;
};

class DecisionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SettingsKey::ConfigureExampleOrg(LdapPort());
        SettingsKey::SetList(L"adminGroup", {kAdmins, kNetadmins});
        SettingsKey::SetList(L"userGroup", {kStaff, kDevelopers});
        log.Mark();
    }
    void TearDown() override { SettingsKey::Remove(); }

    // Each logon's result and isAdmin; errorText and every other byte of the record untouched.
    void Expect(const Logon &c)
    {
        const LogonOutcome got = RunLogon(plugin, c.user, c.password, c.isAdminBefore);
        EXPECT_EQ(got.result, c.result) << c.what;
        EXPECT_EQ(got.adminSet, c.adminSet) << c.what;
        EXPECT_EQ(got.errorText, L"") << c.what << ": errorText is written on a connection failure only";
        EXPECT_EQ(got.otherChanges, "") << c.what << ": bytes of the record that changed";
    }
    void ExpectAll(std::initializer_list<Logon> cases)
    {
        for (const Logon &c : cases)
            Expect(c);
    }
    size_t BindsAs(const std::string &userDn) const
    {
        return log.Matching("BIND dn=\"" + userDn + "\" method=128").size();
    }

    CorvanePlugin plugin;
    SlapdLog log;
};

TEST_F(DecisionTest, OutcomeByGroupsAndPassword)
{
    ExpectAll({
        {"primary group in the administrator list", L"alice", L"alice-pw", 1, true},
        {"administrator group, wrong password", L"alice", L"Alice-pw", 0, false},
        {"administrator group, empty password", L"alice", L"", 0, false},
        {"membership in the user list only", L"bob", L"bob-pw", 1, false},
        {"user list membership before an administrator list one", L"dave", L"dave-pw", 1, true},
        {"no primary group: the memberships decide", L"erin", L"erin-pw", 1, false},
        {"primary group in the user list, no memberships", L"frank", L"frank-pw", 1, false},
        {"no group in either list", L"carol", L"carol-pw", 0, false},
        {"a group lists the name but there is no user entry", L"ghost", L"ghost-pw", 0, false},
        {"a host's isAdmin of 1 stays after a refusal", L"alice", L"wrong", 0, false, 1},
        {"a host's isAdmin of 1 stays for a refused user", L"carol", L"carol-pw", 0, false, 1},
        {"a host's isAdmin of 1 stays for an allowed user", L"bob", L"bob-pw", 1, false, 1},
    });
}

TEST_F(DecisionTest, ThePasswordIsCheckedOnlyWhenAGroupAllowedTheLogon)
{
    Expect({"empty password", L"alice", L"", 0, false});
    Expect({"no listed group", L"carol", L"carol-pw", 0, false});
    EXPECT_EQ(BindsAs("uid=alice,ou=people,dc=example,dc=org"), 0u) << "no bind for an empty password";
    EXPECT_EQ(BindsAs("uid=carol,ou=people,dc=example,dc=org"), 0u) << "no bind without a listed group";
    Expect({"right password", L"alice", L"alice-pw", 1, true});
    EXPECT_EQ(BindsAs("uid=alice,ou=people,dc=example,dc=org"), 1u);
}

// Two entries of one name are no user at all: user_entry_test.
TEST_F(DecisionTest, OnlyTheFirstValueOrGroupTheServerReturnsCounts)
{
    SettingsKey::SetText(L"groupAttribute", L"departmentNumber");
    SettingsKey::SetList(L"adminGroup", {L"cn=dept-d2,ou=groups,dc=example,dc=org"});
    Expect({"multi-valued group attribute: the second value is not looked up", L"multi", L"multi-pw", 0, false});
    SettingsKey::SetList(L"adminGroup", {L"cn=dept-d1,ou=groups,dc=example,dc=org"});
    Expect({"multi-valued group attribute: the first value is", L"multi", L"multi-pw", 1, true});
    EXPECT_EQ(log.Matching("filter=\"(departmentNumber=D2)\"").size(), 0u);

    SettingsKey::ConfigureExampleOrg(LdapPort());
    SettingsKey::SetList(L"userGroup", {L"cn=dev-shadow,ou=groups,dc=example,dc=org"});
    Expect({"two groups carry the primary value: only the first is the primary group", L"frank", L"frank-pw", 0,
            false});
}

TEST_F(DecisionTest, SizeLimitKeepsAFoundPrimaryGroupButVoidsTheMemberships)
{
    // dc=example,dc=com answers anonymous searches with one entry and "size limit exceeded".
    SettingsKey::SetText(L"base_dn", L"ou=groups,dc=example,dc=com");
    SettingsKey::SetText(L"user_container", L"ou=people,dc=example,dc=com");
    SettingsKey::SetList(L"adminGroup", {L"cn=first,ou=groups,dc=example,dc=com"});
    Expect({"the group search exceeded the limit but returned its first entry", L"lim", L"lim-pw", 1, true});
    SettingsKey::SetList(L"adminGroup", {L"cn=second,ou=groups,dc=example,dc=com"});
    Expect({"the membership search exceeded the limit: no memberships", L"lim", L"lim-pw", 0, false});
    EXPECT_EQ(log.Matching("SEARCH RESULT tag=101 err=4").size(), 4u) << "both limits really struck twice";
}

TEST_F(DecisionTest, HostileUserNamesMatchOnlyThemselves)
{
    // What the stats log shows of each filter: slapd writes escapes in upper case, and marks with
    // "?" an assertion that the attribute's syntax cannot hold (memberUid is IA5 text).
    const struct {
        Logon logon;
        const char *value;
        const char *memberMark;
    } cases[] = {
        {{"an asterisk is no wildcard", L"ali*", L"alice-pw", 0, false}, "=ali\\2A)", ""},
        {{"a literal asterisk", L"star*", L"star-pw", 1, false}, "=star\\2A)", ""},
        {{"parentheses", L"par(en)", L"paren-pw", 1, false}, "=par\\28en\\29)", ""},
        {{"a backslash", L"back\\slash", L"backslash-pw", 1, false}, "=back\\5Cslash)", ""},
        {{"a filter injection", L"alice)(uid=*", L"alice-pw", 0, false}, "=alice\\29\\28uid=\\2A)", ""},
        {{"beyond ASCII: its UTF-8, escaped", L"jos\u00e9", L"jose-pw", 1, true}, "=jos\\C3\\A9)", "?"},
    };
    for (const auto &c : cases) {
        log.Mark();
        Expect(c.logon);
        EXPECT_EQ(log.Matching(std::string("filter=\"(uid") + c.value + "\"").size(), 1u) << c.logon.what;
        EXPECT_EQ(log.Matching(std::string("filter=\"(") + c.memberMark + "memberUid" + c.value + "\"").size(), 1u)
            << c.logon.what << ": the membership filter is escaped the same way";
    }
}

TEST_F(DecisionTest, TheUserIsTheDirectorysOwnNameInAnyLetterCaseAndNoLookAlike)
{
    // The directory finds the entry by its own matching rules (uid ignores case, blanks at the
    // ends, and folds some look-alikes); the entry counts only when one of its uid values equals
    // the name typed, letter case aside. The memberships are then those of the entry's spelling.
    const struct {
        const char *what;
        std::wstring user;
        std::wstring password;
        int result;
        bool admin;
        const char *membershipFilter; // nullptr: not checked
    } cases[] = {
        {"capitals: the primary group", L"ALICE", L"alice-pw", 1, true, nullptr},
        {"capitals: the memberships of the entry's spelling", L"DAVE", L"dave-pw", 1, true, "(memberUid=dave)"},
        {"mixed case", L"Dave", L"dave-pw", 1, true, "(memberUid=dave)"},
        {"small letters for a name spelled with a capital", L"zoe", L"zoe-pw", 1, false, "(memberUid=Zoe)"},
        {"capitals, wrong password", L"DAVE", L"wrong", 0, false, nullptr},
        {"a trailing blank", L"alice ", L"alice-pw", 0, false, nullptr},
        {"a leading blank", L" dave", L"dave-pw", 0, false, nullptr},
        {"a macron", L"\u0101lice", L"alice-pw", 0, false, nullptr},
        {"fullwidth letters", L"\uFF41lice", L"alice-pw", 0, false, nullptr},
        {"fullwidth capitals", L"\uFF24\uFF21\uFF36\uFF25", L"dave-pw", 0, false, nullptr},
        {"a stroke", L"a\u0142ice", L"alice-pw", 0, false, nullptr},
        {"Latin-1", L"jos\u00e9", L"jose-pw", 1, true, nullptr},
        {"Cyrillic, in UTF-8", L"\u0438\u0432\u0430\u043d", L"ivan-ru-pw", 1, false,
         "(?memberUid=\\D0\\B8\\D0\\B2\\D0\\B0\\D0\\BD)"},
        {"Cyrillic capitals: the entry's spelling", L"\u0418\u0412\u0410\u041d", L"ivan-ru-pw", 1, false,
         "(?memberUid=\\D0\\B8\\D0\\B2\\D0\\B0\\D0\\BD)"},
        {"a Cyrillic look-alike of ivan", L"\u0456van", L"ivan-pw", 0, false, nullptr},
    };
    for (const auto &c : cases) {
        log.Mark();
        Expect({c.what, c.user, c.password, c.result, c.admin});
        if (c.membershipFilter) {
            EXPECT_EQ(log.Matching(std::string("filter=\"") + c.membershipFilter + "\"").size(), 1u) << c.what;
        }
        if (c.result == 0 && c.password != L"wrong") {
            EXPECT_EQ(log.Matching(" BIND dn=\"uid=").size(), 0u) << c.what << ": no entry, no bind";
        }
    }

    // A name that has no exact UTF-8 is searched for by no one.
    for (const std::wstring &user : {std::wstring(L"alice\xD800"), std::wstring(L"\xDC00") + L"alice"}) {
        log.Mark();
        Expect({"a surrogate without its partner", user, L"alice-pw", 0, false});
        EXPECT_EQ(log.Matching(" SRCH base=").size(), 0u);
    }
}

TEST_F(DecisionTest, SettingTextsBeyondAsciiReachTheServerExactly)
{
    // Bases that exist nowhere, so only the log speaks; a macron that best fit would drop.
    SettingsKey::SetText(L"user_container", L"ou=p\u0113ople,dc=example,dc=org");
    SettingsKey::SetText(L"base_dn", L"ou=gr\u014dups,dc=example,dc=org");
    Expect({"bases beyond ASCII", L"alice", L"alice-pw", 0, false});
    EXPECT_EQ(log.Matching("SRCH base=\"ou=p\xC4\x93ople,dc=example,dc=org\"").size(), 1u);
    EXPECT_EQ(log.Matching("SRCH base=\"ou=gr\xC5\x8Dups,dc=example,dc=org\"").size(), 1u) << "the membership search";

    // A setting that has no exact UTF-8 ends the logon before anything is asked.
    SettingsKey::ConfigureExampleOrg(LdapPort());
    SettingsKey::SetList(L"adminGroup", {kAdmins});
    SettingsKey::SetText(L"base_dn", std::wstring(L"ou=groups,dc=example,dc=org\xD800"));
    log.Mark();
    Expect({"a base with a lone surrogate", L"alice", L"alice-pw", 0, false});
    EXPECT_EQ(log.Matching(" SRCH base=").size(), 0u) << "no search";
    EXPECT_EQ(log.Matching(" BIND ").size(), 0u) << "no session";
}

TEST_F(DecisionTest, OverlongNamesAreRefusedAndFiltersNeverTruncated)
{
    Expect({"a user name of 1024 bytes", std::wstring(1024, L'a'), L"pw", 0, false});
    EXPECT_EQ(log.Matching(" SRCH base=").size(), 0u) << "no narrow name, no search";

    // 400 asterisks escape to 1200 bytes: too long for the user filter (1024), not for the
    // membership filter (2048).
    log.Mark();
    Expect({"a name whose user filter would not fit", std::wstring(400, L'*'), L"pw", 0, false});
    EXPECT_EQ(log.Matching("filter=\"(uid=").size(), 0u) << "the user filter was not sent truncated";
    EXPECT_EQ(log.Matching("filter=\"(memberUid=\\2A\\2A").size(), 1u);

    log.Mark();
    Expect({"a name whose membership filter would not fit either", std::wstring(700, L'*'), L"pw", 0, false});
    EXPECT_EQ(log.Matching(" SRCH base=").size(), 0u);

    // Each filter at its exact capacity, and one byte over: "(uid=" and ")" and the zero byte
    // leave 1017 of the user filter's 1024 bytes to the name; "(memberUid=", ")" and the zero
    // byte leave 2035 of 2048 (678 escaped asterisks and one letter).
    const std::wstring stars(678, L'*');
    const struct {
        const char *what;
        std::wstring user;
        size_t userFilters, membershipFilters;
    } atCapacity[] = {
        {"the user filter at its capacity", std::wstring(1017, L'a'), 1, 1},
        {"the user filter one byte over", std::wstring(1018, L'a'), 0, 1},
        {"the membership filter at its capacity", stars + L"a", 0, 1},
        {"the membership filter one byte over", stars + L"aa", 0, 0},
    };
    for (const auto &c : atCapacity) {
        log.Mark();
        Expect({c.what, c.user, L"pw", 0, false});
        EXPECT_EQ(log.Matching("filter=\"(uid=").size(), c.userFilters) << c.what;
        EXPECT_EQ(log.Matching("filter=\"(memberUid=").size(), c.membershipFilters) << c.what;
    }
}

TEST_F(DecisionTest, GroupListsAreReadFromIndexZeroUntilTheFirstGap)
{
    const std::wstring filler = L"cn=other,ou=groups,dc=example,dc=org";
    std::vector<std::wstring> upTo255(255, filler), upTo256(256, filler);
    upTo255.push_back(kAdmins);
    upTo256.push_back(kAdmins);
    const std::wstring tooLong(1024, L'x');
    const struct {
        const char *what;
        std::vector<std::wstring> adminList;
        int result;
    } cases[] = {
        {"at index 0", {kAdmins}, 1},
        {"no value at index 0", {L"", kAdmins}, 0},
        {"after a gap", {filler, L"", kAdmins}, 0},
        {"after an over-long entry", {filler, tooLong, kAdmins}, 0},
        {"at index 255", upTo255, 1},
        {"at index 256", upTo256, 0},
        {"differs in letter case", {L"cn=Admins,ou=groups,dc=example,dc=org"}, 0},
        {"a space after a comma", {L"cn=admins, ou=groups,dc=example,dc=org"}, 0},
        {"a trailing space", {std::wstring(kAdmins) + L" "}, 0},
    };
    for (const auto &c : cases) {
        SettingsKey::ConfigureExampleOrg(LdapPort());
        SettingsKey::SetList(L"adminGroup", c.adminList);
        Expect({c.what, L"alice", L"alice-pw", c.result, c.result == 1});
    }
}

TEST_F(DecisionTest, GroupSearchesAskForDnsAloneAndListsAreReadAfreshEachLogon)
{
    SettingsKey::SetList(L"adminGroup", {L"cn=other,ou=groups,dc=example,dc=org"});
    Expect({"the administrator list without alice's group", L"alice", L"alice-pw", 0, false});
    SettingsKey::SetList(L"adminGroup", {kAdmins});
    Expect({"the same list changed between two logons", L"alice", L"alice-pw", 1, true});

    // The user search asks for the group attribute and the name's own attribute, the two group
    // searches for no attribute ("1.1"): the decision needs their DNs only.
    const auto searches = log.Matching(" SRCH attr=");
    ASSERT_EQ(searches.size(), 6u);
    for (size_t i = 0; i < searches.size(); ++i)
        EXPECT_NE(searches[i].find(i % 3 == 0 ? " SRCH attr=gidNumber uid" : " SRCH attr=1.1"), std::string::npos)
            << searches[i];

    // A list made shorter between two logons: the entry it no longer holds no longer counts.
    SettingsKey::SetList(L"adminGroup", {L"cn=other,ou=groups,dc=example,dc=org", kAdmins});
    Expect({"alice's group second in the list", L"alice", L"alice-pw", 1, true});
    SettingsKey::SetList(L"adminGroup", {L"cn=other,ou=groups,dc=example,dc=org"});
    Expect({"the list cut down to its first entry", L"alice", L"alice-pw", 0, false});
}

TEST_F(DecisionTest, EachListAnswersForItself)
{
    SettingsKey::ConfigureExampleOrg(LdapPort());
    SettingsKey::SetList(L"adminGroup", {kAdmins});
    SettingsKey::SetList(L"userGroup", {kAdmins});
    Expect({"a DN in both lists is an administrator group", L"alice", L"alice-pw", 1, true});

    SettingsKey::ConfigureExampleOrg(LdapPort());
    SettingsKey::SetList(L"userGroup", {L"cn=\u00e9quipe,ou=groups,dc=example,dc=org"});
    Expect({"a group DN beyond ASCII matches its entry", L"bob", L"bob-pw", 1, false});
}

TEST_F(DecisionTest, GroupDnsAndPrimaryValuesBeyondTheCodePageMatchOnlyThemselves)
{
    // Under code page 1252 best fit reads a-macron as a, and every Cyrillic letter as "?".
    const std::wstring guest = L"cn=\u0413\u043e\u0441\u0442\u044c,ou=groups,dc=example,dc=org";
    const std::wstring admin = L"cn=\u0410\u0434\u043c\u0438\u043d,ou=groups,dc=example,dc=org";
    const std::wstring macronAdmins = L"cn=\u0101dmins,ou=groups,dc=example,dc=org";
    const struct {
        const char *what;
        std::vector<std::wstring> adminList;
        const wchar_t *user;
        int result;
        const wchar_t *groupAttribute;
    } cases[] = {
        {"a Cyrillic group is not another of the same length", {admin}, L"guest", 0, L"gidNumber"},
        {"a Cyrillic group matches itself", {admin}, L"ivan", 1, L"gidNumber"},
        {"a group with a macron is not the one without", {kAdmins}, L"guest", 0, L"gidNumber"},
        {"an entry with a macron does not take in the group without", {macronAdmins}, L"alice", 0, L"gidNumber"},
        {"a group with a macron matches itself", {macronAdmins}, L"guest", 1, L"gidNumber"},
        {"a primary value with a macron is not Da", {L"cn=dept-da,ou=groups,dc=example,dc=org"}, L"tomas", 0,
         L"departmentNumber"},
        {"a primary value with a zero byte names no group (not D1)", {L"cn=dept-d1,ou=groups,dc=example,dc=org"},
         L"zero", 0, L"departmentNumber"},
    };
    for (const auto &c : cases) {
        SettingsKey::ConfigureExampleOrg(LdapPort());
        SettingsKey::SetText(L"groupAttribute", c.groupAttribute);
        SettingsKey::SetList(L"adminGroup", c.adminList);
        const std::wstring user = c.user;
        Expect({c.what, user, user + L"-pw", c.result, c.result == 1});
    }
    // slapd writes the value as it normalised it, in small letters.
    EXPECT_EQ(log.Matching("filter=\"(departmentNumber=d\\C4\\81)\"").size(), 1u) << "the value as its UTF-8";
    EXPECT_EQ(log.Matching("filter=\"(departmentNumber=d1").size(), 0u) << "no group search for a zero byte";
}

TEST_F(DecisionTest, ThePasswordIsCheckedAgainstTheUsersOwnEntry)
{
    // Two entries whose DNs differ only by o-macron, which best fit reads as o.
    const std::string jon = "cn=J\xC5\x8Dhn Smith,ou=people,dc=example,dc=org";
    const std::string john = "cn=John Smith,ou=people,dc=example,dc=org";
    const std::wstring yuriPassword = L"\u043f\u0430\u0440\u043e\u043b\u044c-\u4e16";
    ExpectAll({
        {"John, his own password", L"john", L"john-pw", 1, false},
        {"John, the other's password", L"john", L"jon-pw", 0, false},
        {"J\xC5\x8Dhn, his own password", L"jon", L"jon-pw", 1, false},
        {"J\xC5\x8Dhn, the other's password", L"jon", L"john-pw", 0, false},
        {"a password beyond the code page", L"yuri", yuriPassword, 1, false},
        {"that password as the code page reads it", L"yuri", std::wstring(6, L'?') + L"-?", 0, false},
    });
    EXPECT_EQ(BindsAs(jon), 2u) << "J\xC5\x8Dhn's logons bind as his own DN, sent in UTF-8";
    EXPECT_EQ(BindsAs(john), 2u) << "and John's as his";
}

TEST_F(DecisionTest, SearchReferencesNeverDecideNorCrash)
{
    // dc=example,dc=net holds referral objects before and after its entries, with unreachable
    // targets. Corvane asks for them as plain entries (ManageDsaIT); they are in no list.
    const auto configureNet = [](int port) {
        SettingsKey::ConfigureExampleOrg(port);
        SettingsKey::SetText(L"base_dn", L"ou=groups,dc=example,dc=net");
        SettingsKey::SetText(L"user_container", L"ou=people,dc=example,dc=net");
        SettingsKey::SetList(L"adminGroup", {L"cn=netadmins,ou=groups,dc=example,dc=net"});
        SettingsKey::SetList(L"userGroup", {L"cn=netstaff,ou=groups,dc=example,dc=net"});
    };
    configureNet(LdapPort());
    Expect({"referral objects as entries: the real groups decide", L"rita", L"rita-pw", 1, true});

    // A server that ignores the control answers with search references. They are never
    // followed and never count: such a search counts as having found nothing.
    LdapRelay relay(RelayPort(), LdapPort(), 1000, true);
    ASSERT_TRUE(relay.Listening());
    configureNet(RelayPort());
    Expect({"search references reach the plug-in: refused, and the host lives", L"rita", L"rita-pw", 0, false});
    SettingsKey::ConfigureExampleOrg(RelayPort());
    SettingsKey::SetList(L"adminGroup", {kAdmins});
    Expect({"the same server without references", L"alice", L"alice-pw", 1, true});
}

TEST_F(DecisionTest, ServerGoingAwayMidLogonRefusesIt)
{
    // A logon of alice makes six requests: anonymous bind, user search, group search, membership
    // search, her bind, unbind. The relay drops the connection when request n arrives.
    SettingsKey::SetText(L"port", std::to_wstring(RelayPort()));
    for (int n = 1; n <= 7; ++n) {
        LdapRelay relay(RelayPort(), LdapPort(), n);
        ASSERT_TRUE(relay.Listening());
        const LogonOutcome got = RunLogon(plugin, L"alice", L"alice-pw");
        const bool decided = n >= 6; // only the unbind is missing
        EXPECT_EQ(got.result, decided ? 1 : 0) << "cut at request " << n;
        EXPECT_EQ(got.adminSet, decided) << "cut at request " << n;
        EXPECT_EQ(got.errorText, n == 1 ? L"Error connecting to server" : L"") << "cut at request " << n;
        EXPECT_EQ(got.otherChanges, "") << "cut at request " << n;
        for (int i = 0; i < 50 && relay.RequestsSeen() < (n < 7 ? n : 6); ++i)
            Sleep(20);
        EXPECT_EQ(relay.RequestsSeen(), n < 7 ? n : 6) << "cut at request " << n;
    }
}

} // namespace
