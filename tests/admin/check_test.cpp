// corvane-admin check: what it finds in settings an administrator got wrong, offline and live,
// against the tests' directories of each layout: slapd (memberUid, and groups of member DNs),
// 389 Directory Server with memberOf, and a Samba AD domain controller.
#include "admin_tool.h"
#include "scripted_ldap_server.h"
#include "settings_key.h"
#include "test_env.h"

#include <gtest/gtest.h>

namespace {

// The sound starting point that the fault cases spoil: the memberUid layout with adminGroup0 for
// the administrators, userGroup0 for staff and userGroup1 for developers. Cases that add an entry,
// such as adminGroup2 or userGroup2, count on these numbers.
void ConfigureClean(int port)
{
    SettingsKey::ConfigureExampleOrg(port);
    SettingsKey::ListAdminsStaffAndDevelopers();
}

// The Samba domain as such a domain is set up: TLS, the search account by its principal name.
// A short limit: Wine's client never returns from an answer past one TLS record, which the
// schema's is, and check waits for it that long.
void ConfigureDomain(const wchar_t *tls)
{
    SettingsKey::ConfigureSambaDomain(tls);
    // The port is written out to match the mode: 636 for ldaps and 389 for anything else, since
    // StartTLS begins on the clear text port. A test that later deletes tls therefore still talks
    // to 389.
    SettingsKey::SetText(L"port", wcscmp(tls, L"ldaps") == 0 ? L"636" : L"389");
    SettingsKey::SetNumber(L"timeout", 5);
    // Stores the search account's right password. A case that wants a wrong one stores it
    // afterwards. A failed ASSERT returns from this helper and not from its caller.
    ASSERT_EQ(RunAdmin(L"set-bind-password", "reader-pw\n").exitCode, 0u);
}

std::string SambaHost()
{
    // Narrows character by character, which is enough for an address in ASCII; the expected lines
    // are narrow text.
    const std::wstring address = SambaAddress();
    return std::string(address.begin(), address.end());
}

// check's closing count as it is printed: 1 gives "1 problem" and 2 gives "2 problems", each with
// its line end. The line end keeps the singular from being found inside a plural.
std::string ProblemCount(int problems)
{
    return std::to_string(problems) + (problems == 1 ? " problem\n" : " problems\n");
}

class CheckTest : public ::testing::Test {
protected:
    // Called after a failed ASSERT too, so a spoiled key does not carry over into the next test.
    void TearDown() override { SettingsKey::Remove(); }
};

// The ground for the fault table: if these settings had a problem of their own, each count there
// would be off.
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
    // rfind with position 0 can match at the very start or not at all, so this asks for the
    // sentence to be the first thing printed, not merely to appear.
    EXPECT_EQ(run.output.rfind("settings read from HKLM\\SOFTWARE\\Velmo\\Corvane (the 32-bit view, as Corvane "
                               "reads them)\n",
                               0),
              0u)
        << run.output;
    EXPECT_EQ(run.output.find("WOW6432Node"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("64-bit view"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("warning: HKLM"), std::string::npos) << run.output;

    // The second half runs with no key at all. The view has to be named here too, since an
    // administrator may have written the settings where Corvane does not look.
    SettingsKey::Remove();
    const AdminRun none = RunAdmin(L"check");
    EXPECT_EQ(none.exitCode, 1u) << none.output;
    EXPECT_NE(none.output.find("settings read from HKLM\\SOFTWARE\\Velmo\\Corvane (the 32-bit view"),
              std::string::npos)
        << none.output;
    EXPECT_NE(none.output.find("the settings key does not exist"), std::string::npos) << none.output;
    EXPECT_EQ(none.output.find("64-bit view"), std::string::npos) << none.output;
    // The missing key counts once; the settings that are missing with it are not counted one by
    // one.
    EXPECT_NE(none.output.find("1 problem\n"), std::string::npos) << none.output;
}

// Each case breaks one thing in the clean settings and expects the report of it and the exact
// number of problems, so a fault reported twice, or a false report beside it, fails as well.
TEST_F(CheckTest, EachFaultIsReported)
{
    // Some values sit just past a limit: 86401 is a day of 86400 seconds plus one, 1100 characters
    // exceed 1,023, and index 256 follows 255. The expandable text has 38 characters, with its
    // terminator 39, at two bytes each the 78 bytes reported. \xD800 and \xDC00 are the halves of
    // a surrogate pair, each without its partner. userGroup256 also lies behind a gap, yet the
    // index limit is the reason given.
    const struct {
        const char *what;
        // A plain function pointer suffices, as the lambdas capture nothing.
        void (*spoil)();
        const char *reported;
        // A port of "389x" makes 2: the setting itself, and the server then not reached where the
        // settings meant it. A duplicate stays at 1, because the directory does hold the group it
        // names.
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
        {"a group DN that ends with a blank",
         [] { SettingsKey::SetText(L"userGroup1", L"cn=developers,ou=groups,dc=example,dc=org "); },
         "userGroup1: not a DN (RFC 4514): a value ends with a blank (escape it or remove it)", 2},
        {"a group DN with a blank before a comma",
         [] { SettingsKey::SetText(L"adminGroup0", L"cn=admins ,ou=groups,dc=example,dc=org"); },
         "adminGroup0: not a DN (RFC 4514): a value ends with a blank (escape it or remove it)", 2},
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
        {"a variable in an expandable text",
         [] { SettingsKey::SetText(L"userGroup1", L"cn=%GROUP%,ou=groups,dc=example,dc=org", REG_EXPAND_SZ); },
         "userGroup1: stored as REG_EXPAND_SZ, 78 bytes: it reads as \"cn=%GROUP%,ou=groups,dc=example,dc=org\", "
         "unexpanded (Corvane expands nothing): store the text itself as REG_SZ", 2},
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
         "server: 127.0.0.1:"},
        {"an unknown schema", [] { SettingsKey::SetText(L"schema", L"rfc2307-bis"); },
         "schema: not understood (rfc2307, the default, rfc2307bis or ad): every logon is refused"},
        {"a schema with a blank", [] { SettingsKey::SetText(L"schema", L"ad "); }, "schema: not understood"},
        {"nesting as text", [] { SettingsKey::SetText(L"nesting", L"3"); },
         "nesting: not understood (a REG_DWORD of levels): every logon is refused"},
        {"member_of with half a surrogate pair", [] { SettingsKey::SetText(L"member_of", L"member\xD800Of"); },
         "member_of: not exact UTF-16 text"},
        {"domain with half a surrogate pair", [] { SettingsKey::SetText(L"domain", L"EXAMPLE\xDC00"); },
         "domain: not exact UTF-16 text"},
        // Offline, then also without its password.
        {"a principal name as bind_dn outside Active Directory",
         [] { SettingsKey::SetText(L"bind_dn", L"reader@example.com"); },
         "bind_dn: not a DN (RFC 4514): an = is missing after an attribute name; a user principal name "
         "(name@domain) is taken only under schema ad", 2},
        // The commonest mistake with groups of member DNs: the attribute, with the schema left unset.
        {"member DNs searched for a logon name", [] { SettingsKey::SetText(L"filter", L"member"); },
         "filter: under schema rfc2307 (schema not set) the groups are searched for the user's logon name, but "
         "member holds DNs: set schema to rfc2307bis (or ad)"},
        {"uniqueMember searched for a logon name", [] { SettingsKey::SetText(L"filter", L"uniqueMember"); },
         "but uniqueMember holds DNs: set schema to rfc2307bis (or ad)"},
        {"an attribute the server's schema lacks", [] { SettingsKey::SetText(L"filter", L"memberUids"); },
         "filter: the server's schema has no attribute memberUids: no group is ever found by it"},
    };
    for (const auto &c : cases) {
        // Begins each case afresh. The counts hold only as long as nothing of the previous case's
        // fault is left in the key.
        ConfigureClean(LdapPort());
        c.spoil();
        const AdminRun run = RunAdmin(L"check");
        EXPECT_EQ(run.exitCode, 1u) << c.what << "\n" << run.output;
        // Looks for a part of the report, so the cases can stop where the wording begins to depend
        // on the server or the port.
        EXPECT_NE(run.output.find(c.reported), std::string::npos) << c.what << "\n" << run.output;
        // The report alone would pass beside other, unfounded ones; the count rules them out.
        const std::string count = ProblemCount(c.problems);
        EXPECT_NE(run.output.find(count), std::string::npos) << c.what << ": " << count << run.output;
    }
}

// What check confirms of each layout's own settings, as their servers hold them.
TEST_F(CheckTest, EachLayoutsSettingsPass)
{
    const struct {
        const char *what;
        void (*configure)();
        const char *line;
    } cases[] = {
        {"memberUid, the schema left unset", [] { ConfigureClean(LdapPort()); },
         "  filter: memberUid holds names (syntax IA5 String), as schema rfc2307 (schema not set) searches it\n"},
        {"the attribute named in other letter case", [] {
             ConfigureClean(LdapPort());
             // Attribute names are compared without regard to case, as LDAP does, but the report
             // repeats the administrator's spelling.
             SettingsKey::SetText(L"filter", L"MEMBERuid");
         }, "  filter: MEMBERuid holds names (syntax IA5 String)"},
        {"slapd's member DNs by the usual name", [] { SettingsKey::ConfigureMembersByDn(BisPort()); },
         "  filter: member (filter not set: the usual name under rfc2307bis) holds DNs (syntax DN), as schema "
         "rfc2307bis searches it\n"},
        {"the schema named in capitals", [] {
             SettingsKey::ConfigureMembersByDn(BisPort());
             // Here the spelling is not kept: the value is recognised in any case and reported as
             // rfc2307bis.
             SettingsKey::SetText(L"schema", L"RFC2307bis");
         }, "holds DNs (syntax DN), as schema rfc2307bis searches it"},
        {"389 Directory Server with memberOf", [] {
             SettingsKey::ConfigureMembersByDn(DirsrvPort());
             // member_of and nesting are both read under rfc2307bis, so they raise neither a
             // problem nor, as under the other schemas, a warning.
             SettingsKey::SetText(L"member_of", L"memberOf");
             SettingsKey::SetNumber(L"nesting", 5);
         }, "  filter: member (filter not set: the usual name under rfc2307bis) holds DNs (syntax DN)"},
        // Its schema is a warning at most: Wine's client cannot read so long an answer over TLS.
        {"Active Directory: a principal name as bind_dn, StartTLS", [] { ConfigureDomain(L"starttls"); },
         ":389, StartTLS: search account's bind accepted\n"},
        {"Active Directory: a principal name as bind_dn, LDAPS", [] {
             ConfigureDomain(L"ldaps");
             // Two names for one domain, parted by a blank. The value is read under schema ad,
             // which is why it passes here.
             SettingsKey::SetText(L"domain", L"EXAMPLE example.com");
         }, ":636, LDAPS: search account's bind accepted\n"},
    };
    for (const auto &c : cases) {
        c.configure();
        const AdminRun run = RunAdmin(L"check");
        EXPECT_EQ(run.exitCode, 0u) << c.what << "\n" << run.output;
        EXPECT_NE(run.output.find(c.line), std::string::npos) << c.what << "\n" << run.output;
        // A warning is not counted as a problem: the exit code stays 0 and this line is still
        // printed. The Active Directory cases depend on that.
        EXPECT_NE(run.output.find("no problems\n"), std::string::npos) << c.what << "\n" << run.output;
        EXPECT_EQ(run.output.find("not a DN"), std::string::npos) << c.what << "\n" << run.output;
    }
}

// The mistakes each layout's administrators make most, and what the servers themselves demand.
TEST_F(CheckTest, EachLayoutsCommonestMistakes)
{
    // A server that refuses every bind until TLS is on (confidentiality required), as no fixture's
    // does: it lives for the whole table.
    ScriptedLdapServer wantsTls(Relay2Port());
    ASSERT_TRUE(wantsTls.Listening());
    // 13 is confidentialityRequired, sent in answer to the first request of a connection. The
    // server is declared before the table because the first case needs it listening when check
    // runs.
    wantsTls.Answer(1, {LdapReply::BindResponse(13)});
    const struct {
        const char *what;
        void (*configure)();
        // A std::string, unlike in the tables above, because some texts are put together from
        // ports and the controller's address while the test runs.
        std::string reported;
        // None of these cases sets it: each mistake has to come out as exactly one problem,
        // without a trail of further ones that would hide the cause.
        int problems = 1;
    } cases[] = {
        {"a server that wants TLS for the bind", [] { ConfigureClean(Relay2Port()); },
         "problem: tls: 127.0.0.1:" + std::to_string(Relay2Port()) + ", clear text: TLS required: the bind was "
         "refused (LDAP error 13, confidentialityRequired): set tls (starttls or ldaps)\n"},
        {"slapd: member DNs with the schema left unset", [] {
             SettingsKey::ConfigureMembersByDn(BisPort());
             // Without schema the default, rfc2307, applies, and it has no usual name for filter
             // to fall back on. The three settings after this are written out so that the
             // attribute which holds DNs is the one thing wrong.
             SettingsKey::Delete(L"schema");
             SettingsKey::SetText(L"filter", L"member");
             SettingsKey::SetText(L"user_attribute", L"uid");
             SettingsKey::SetText(L"groupAttribute", L"gidNumber");
         }, "problem: filter: under schema rfc2307 (schema not set) the groups are searched for the user's logon "
            "name, but member holds DNs: set schema to rfc2307bis (or ad)"},
        {"slapd: memberUid under rfc2307bis", [] {
             SettingsKey::ConfigureMembersByDn(BisPort());
             // The opposite mismatch: the groups are searched for a DN, while the attribute holds
             // logon names. Such a search is valid and just finds nothing, so check has to compare
             // the syntax with the schema setting.
             SettingsKey::SetText(L"filter", L"memberUid");
         }, "problem: filter: under schema rfc2307bis the groups are searched for the user's DN, but memberUid holds "
            "names (syntax IA5 String): set filter to the attribute that lists members by DN (usually member), or "
            "schema to rfc2307"},
        {"slapd: an attribute of names found by its other name", [] {
             SettingsKey::ConfigureMembersByDn(BisPort());
             // The standard schema gives uid the second name userid. The attribute has to be found
             // by either name and in any case, and reported as the administrator wrote it.
             SettingsKey::SetText(L"filter", L"UserID");
         }, "but UserID holds names (syntax Directory String)"},
        {"389 Directory Server: uniqueMember, which its groups leave empty", [] {
             SettingsKey::ConfigureMembersByDn(DirsrvPort());
             // uniqueMember exists in this server's schema and holds DNs, so comparing syntaxes
             // finds no fault. That no group uses it shows only in a search under base_dn, which
             // is why the message differs from the one for an unknown attribute.
             SettingsKey::SetText(L"filter", L"uniqueMember");
         }, "problem: filter: no entry under base_dn holds a value of \"uniqueMember\": no group is ever found by it"},
        {"389 Directory Server: memberUid under rfc2307bis", [] {
             SettingsKey::ConfigureMembersByDn(DirsrvPort());
             SettingsKey::SetText(L"filter", L"memberUid");
         }, "problem: filter: under schema rfc2307bis the groups are searched for the user's DN, but memberUid holds "
            "names"},
        {"Active Directory without TLS", [] {
             ConfigureDomain(L"starttls");
             // Set up with starttls first so that the port is 389; with tls gone the bind goes
             // there in clear text. The server answers 8 where the scripted one answers 13, and
             // both have to lead to the same advice.
             SettingsKey::Delete(L"tls");
         }, "problem: tls: " + SambaHost() + ":389, clear text: TLS required: the bind was refused (LDAP error 8, "
            "strongAuthRequired; the server said: "},
        {"Active Directory without a search account", [] {
             ConfigureDomain(L"ldaps");
             // The server lets the anonymous bind through and refuses the search after it. The
             // advice has to be drawn from the search's error, as no bind failed.
             SettingsKey::Delete(L"bind_dn");
         }, "problem: bind_dn: not set, and the server refused the anonymous search of base_dn (LDAP error 1, "
            "operationsError): searches need authentication: this server requires a search account: set bind_dn"},
        {"Active Directory: the search account's password wrong", [] {
             ConfigureDomain(L"starttls");
             // Overwrites the right password that ConfigureDomain stored. An ASSERT that fails
             // here returns from the lambda, and the case then fails at its checks below.
             ASSERT_EQ(RunAdmin(L"set-bind-password", "not-the-reader-pw\n").exitCode, 0u);
         }, "problem: bind_dn: " + SambaHost() + ":389, StartTLS: search account's password refused (LDAP error 49, "
            "invalidCredentials; the server said: "},
        {"Active Directory: a principal name but the schema left unset", [] {
             ConfigureDomain(L"starttls");
             // Without schema ad the principal name is no longer accepted as bind_dn. The settings
             // below give rfc2307 what it needs, so they add nothing. The count is 1, where the
             // like case among the single faults has 2, because a password is stored here.
             SettingsKey::Delete(L"schema");
             SettingsKey::SetText(L"filter", L"memberUid");
             SettingsKey::SetText(L"user_attribute", L"sAMAccountName");
             SettingsKey::SetText(L"groupAttribute", L"gidNumber");
         }, "problem: bind_dn: not a DN (RFC 4514): an = is missing after an attribute name; a user principal name "
            "(name@domain) is taken only under schema ad"},
        {"slapd that wants TLS after the bind", [] { ConfigureClean(TlsPort()); },
         "problem: tls: not set, and the server refused the search of base_dn (LDAP error 13, "
         "confidentialityRequired): this server requires TLS: set tls (starttls or ldaps)"},
        {"slapd that refuses anonymous binds", [] { ConfigureClean(NoAnonPort()); },
         "clear text: anonymous bind refused (LDAP error 48, inappropriateAuthentication; the server said: anonymous "
         "bind disallowed): this server requires a search account: set bind_dn"},
    };
    for (const auto &c : cases) {
        c.configure();
        const AdminRun run = RunAdmin(L"check");
        EXPECT_EQ(run.exitCode, 1u) << c.what << "\n" << run.output;
        EXPECT_NE(run.output.find(c.reported), std::string::npos) << c.what << "\n" << run.output;
        // Holds each case to its single problem: an offline finding and the server's own answer to
        // the same mistake must not be counted separately.
        EXPECT_NE(run.output.find(ProblemCount(c.problems)), std::string::npos) << c.what << "\n" << run.output;
    }
}

// Settings that the chosen schema never reads: Corvane works, and check says so.
TEST_F(CheckTest, SettingsTheSchemaIgnoresAreWarnings)
{
    // Pairs of a schema and a setting it does not read: nesting and member_of outside rfc2307bis,
    // domain outside ad. The layouts are otherwise sound, so the warning is the one thing out of
    // the ordinary.
    const struct {
        const char *what;
        void (*configure)();
        const char *warning;
    } cases[] = {
        {"nesting under rfc2307", [] {
             ConfigureClean(LdapPort());
             SettingsKey::SetNumber(L"nesting", 2);
         }, "  warning: nesting: read only under schema rfc2307bis: ignored under rfc2307\n"},
        {"member_of under rfc2307", [] {
             ConfigureClean(LdapPort());
             SettingsKey::SetText(L"member_of", L"memberOf");
         }, "  warning: member_of: read only under schema rfc2307bis: ignored under rfc2307\n"},
        {"domain under rfc2307bis", [] {
             SettingsKey::ConfigureMembersByDn(BisPort());
             SettingsKey::SetText(L"domain", L"EXAMPLE example.com");
         }, "  warning: domain: read only under schema ad: ignored under rfc2307bis\n"},
        {"nesting under ad", [] {
             ConfigureDomain(L"starttls");
             // 0 would switch nothing on, and the warning is still due: what counts is that the
             // setting is present, not its value.
             SettingsKey::SetNumber(L"nesting", 0);
         }, "  warning: nesting: read only under schema rfc2307bis: ignored under ad\n"},
        {"member_of under ad", [] {
             ConfigureDomain(L"ldaps");
             SettingsKey::SetText(L"member_of", L"memberOf");
         }, "  warning: member_of: read only under schema rfc2307bis: ignored under ad\n"},
    };
    for (const auto &c : cases) {
        c.configure();
        const AdminRun run = RunAdmin(L"check");
        EXPECT_EQ(run.exitCode, 0u) << c.what << "\n" << run.output;
        EXPECT_NE(run.output.find(c.warning), std::string::npos) << c.what << "\n" << run.output;
        // Asked for together with the warning and exit code 0: a script that goes by the exit code
        // must not take an ignored setting for a broken one.
        EXPECT_NE(run.output.find("no problems\n"), std::string::npos) << c.what << "\n" << run.output;
    }
}

// Schemas as no fixture's server writes them: the quoted OIDs of Active Directory (whose own
// schema Wine's client cannot read over TLS), and a server that publishes none.
TEST_F(CheckTest, SchemasAsOtherServersPublishThem)
{
    using namespace LdapReply;
    // The attribute types as the scripted server publishes them. The last has two names, carries
    // the word SYNTAX and an OID inside its description, and has no syntax of its own: a reader
    // that searched the raw text would take the quoted OID and call it names, while the right
    // answer comes from SUP member and is DN.
    const std::vector<std::string> activeDirectoryTypes = {
        "( 2.5.4.31 NAME 'member' SYNTAX '1.3.6.1.4.1.1466.115.121.1.12' NO-USER-MODIFICATION )",
        "( 1.2.840.113556.1.4.221 NAME 'sAMAccountName' SYNTAX '1.2.840.113556.1.4.905' SINGLE-VALUE )",
        "( 1.3.6.1.1.1.1.12 NAME 'memberUid' SYNTAX '1.3.6.1.4.1.1466.115.121.1.26' )",
        "( 1.2.3.4.5 NAME ( 'groupMembers' 'gm' ) DESC 'SYNTAX 1.3.6.1.4.1.1466.115.121.1.26' SUP member )",
    };
    // sAMAccountName has a syntax that check knows no name for, so the OID itself is printed, and
    // it counts as names because it is not the DN syntax. GM is the second name of the last type,
    // in other letter case, and is followed to its supertype.
    const struct {
        const char *what;
        const wchar_t *filter;
        bool published;
        // Given for each case, as the table mixes good settings with bad ones. Without a published
        // schema the result is 0: what could not be checked is a warning and no problem.
        unsigned long exitCode;
        const char *line;
    } cases[] = {
        {"a DN syntax in quotes", L"member", true, 0,
         "  filter: member holds DNs (syntax DN), as schema ad searches it\n"},
        {"names in quotes", L"memberUid", true, 1,
         "problem: filter: under schema ad the groups are searched for the user's DN, but memberUid holds names "
         "(syntax IA5 String)"},
        {"a syntax no member attribute has", L"sAMAccountName", true, 1,
         "but sAMAccountName holds names (syntax 1.2.840.113556.1.4.905)"},
        {"the second of two names, in capitals, through its supertype", L"GM", true, 0,
         "  filter: GM holds DNs (syntax DN)"},
        {"no such attribute", L"uniqueMember", true, 1,
         "problem: filter: the server's schema has no attribute uniqueMember"},
        {"no schema published", L"member", false, 0,
         "  warning: filter: the server names no schema (no subschemaSubentry in its root DSE): whether member "
         "holds names or DNs was not checked\n"},
    };
    for (const auto &c : cases) {
        // A new server for each case, on the same port: the one before is destroyed at the end of
        // its round. Its script goes with it, so the case without a schema cannot be answered with
        // the entries of an earlier one.
        ScriptedLdapServer server(Relay2Port());
        ASSERT_TRUE(server.Listening());
        // Every connection: the bind, then the base searches in turn (the schema's own connection:
        // the root DSE, then the subschema entry; the connection that asks for a group holding
        // filter finds the first entry). Unscripted searches end empty.
        if (c.published) {
            // The root DSE, the entry with the empty name, tells where the schema is kept. Without
            // this answer check has no name to ask for next, which is the unpublished case.
            server.Answer(2, {SearchEntry("", {{"subschemaSubentry", {"CN=Aggregate,CN=Schema,DC=example,DC=com"}}}),
                              SearchDone(0)});
            // Has to be the request after the root DSE's, and the entry has to bear the DN given
            // there. All the types come as values of the one attribute attributeTypes.
            server.Answer(3, {SearchEntry("CN=Aggregate,CN=Schema,DC=example,DC=com",
                                          {{"attributeTypes", activeDirectoryTypes}}),
                              SearchDone(0)});
        }
        // Built from an empty key instead of one of the ready layouts: no bind_dn, no tls and no
        // groups, so the bind is anonymous in clear text and the filter is what decides the
        // result.
        SettingsKey::Reset();
        SettingsKey::SetText(L"server", L"127.0.0.1");
        SettingsKey::SetText(L"port", std::to_wstring(Relay2Port()));
        // Under ad the filter has to hold DNs, so memberUid and sAMAccountName are problems here
        // although they would suit a search by logon name.
        SettingsKey::SetText(L"schema", L"ad");
        SettingsKey::SetText(L"filter", c.filter);
        SettingsKey::SetText(L"base_dn", L"DC=example,DC=com");
        SettingsKey::SetText(L"user_container", L"DC=example,DC=com");
        const AdminRun run = RunAdmin(L"check");
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what << "\n" << run.output;
        // The exit code cannot tell one problem from another; the line shows that the result came
        // from the attribute's syntax.
        EXPECT_NE(run.output.find(c.line), std::string::npos) << c.what << "\n" << run.output;
    }
}

} // namespace
