// What an administrator reads from corvane-admin check and explain for the settings that go wrong
// most, each stored as an administrator would store it; and where the plug-in itself decides, that
// check reads the settings as the real Corvane.dll does.
#include "scripted_ldap_server.h" // winsock2.h before windows.h
#include "admin_tool.h"
#include "corvane_plugin.h"
#include "settings_key.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Stores the working settings a row starts from, on the given port. The rows on lists rely on
// staff being userGroup0 and developers userGroup1. A row makes its own change after this call, so
// that the change accounts for the finding it expects.
void ConfigureClean(int port)
{
    SettingsKey::ConfigureExampleOrg(port);
    SettingsKey::ListAdminsStaffAndDevelopers();
}

std::string Port(int port) { return std::to_string(port); }

// A run's expectations: its exit status, texts it must hold, and texts it must not ("!" first).
struct Expect {
    // In the rows here check gives 0 when it finds no problem, warnings included, and 1 when it
    // finds one. explain gives 0 for a logon it allows, 1 for one it refuses and 2 for an error
    // such as no server answering.
    unsigned long exitCode;
    std::vector<std::string> texts;
};

// Both expectations are non-fatal, so a row that fails still lets its other runs and the rows
// after it report.
void ExpectRun(const AdminRun &run, const Expect &want, const std::string &what)
{
    EXPECT_EQ(run.exitCode, want.exitCode) << what << "\n" << run.output;
    ExpectOutputHolds(run, want.texts, what);
}

// Rows are filled by position, so the order of the fields is part of every row. A new field
// belongs at the end with a default, as logonResult is.
struct Row {
    const char *what;
    std::function<void()> configure;
    Expect check;
    const wchar_t *user; // explain's user, with `password`
    const char *password;
    Expect explain;
    // 0 is a refusal and 1 an allowed logon; -1 leaves the plug-in unasked.
    int logonResult = -1; // the real plug-in's answer for the same user, where a row asks
};

// Settings are removed once per test, not once per row. Inside a test a row finds what the row
// before it stored, so its configure has to write the full set of settings and not its own change
// alone.
class MisconfigurationTest : public ::testing::Test {
protected:
    void TearDown() override { SettingsKey::Remove(); }

    static void RunRows(const std::vector<Row> &rows)
    {
        // One plug-in serves all the rows. Rows with different answers can pass only if a logon
        // goes by the settings stored at that moment, not by those found when the plug-in was
        // loaded.
        CorvanePlugin plugin;
        for (const Row &row : rows) {
            row.configure();
            ExpectRun(RunAdmin(L"check"), row.check, std::string(row.what) + " (check)");
            ExpectRun(RunAdmin(std::wstring(L"explain ") + row.user, std::string(row.password) + "\n"), row.explain,
                      std::string(row.what) + " (explain)");
            // The plug-in gets the same user and password as explain did, under the same settings,
            // so a disagreement between the two shows here.
            if (row.logonResult >= 0) {
                EXPECT_EQ(RunLogon(plugin, row.user, Widen(row.password)).result, row.logonResult) << row.what;
            }
        }
    }
};

// Expected where servers were tried and none gave a session. Rows whose settings stop the logon
// earlier expect "no server was asked" instead, which keeps the two causes apart.
const char kRefusedByServer[] = "decision: error: Error connecting to server (no server completed the session's bind)";
const char kAccountRefused[] = "decision: error: Error connecting to server (the search account's bind was refused: no "
                               "other server is asked with the same password)";
const char kClearText[] = "warning: tls: clear text: every password, the users' and the search account's, crosses "
                          "the network unencrypted: set tls";

// All five rows ask the real plug-in as well, since whether a near miss counts as a match is
// decided by its own comparison.
TEST_F(MisconfigurationTest, GroupsAndLists)
{
    RunRows({
        {"a group DN in other letter case",
         [] {
             ConfigureClean(LdapPort());
             // One capital letter apart from the directory's cn=admins. LDAP matches cn without
             // regard to case, so the server still finds the entry and check can quote its
             // spelling. Corvane's comparison is exact, so alice is refused.
             SettingsKey::SetText(L"adminGroup0", L"cn=Admins,ou=groups,dc=example,dc=org");
         },
         {1, {"problem: adminGroup0: the server spells this entry \"cn=admins,ou=groups,dc=example,dc=org\": Corvane "
              "compares group DNs exactly, so no logon matches it as stored: store exactly "
              "\"cn=admins,ou=groups,dc=example,dc=org\"",
              "1 problem\n"}},
         L"alice", "alice-pw",
         {1, {"near miss: adminGroup0 differs only in letter case; to match, store exactly: "
              "cn=admins,ou=groups,dc=example,dc=org"}},
         0},
        {"a blank after a comma",
         [] {
             ConfigureClean(LdapPort());
             // check objects to the form of the text alone. explain has bob's groups at hand, sees
             // that one differs from the entry by a blank, and can name the exact text to store.
             SettingsKey::SetText(L"userGroup0", L"cn=staff, ou=groups,dc=example,dc=org");
         },
         {1, {"problem: userGroup0: not a DN (RFC 4514): a blank after a comma"}},
         L"bob", "bob-pw",
         {1, {"near miss: userGroup0 differs only in blanks; to match, store exactly: "
              "cn=staff,ou=groups,dc=example,dc=org"}},
         0},
        {"an entry after a gap",
         [] {
             ConfigureClean(LdapPort());
             // The list is read from 0 upwards and ends at the first number missing. Here
             // userGroup0 is staff, userGroup1 is gone, and developers at userGroup2 is not
             // reached, so frank, whose primary group is developers, is refused.
             SettingsKey::Delete(L"userGroup1");
             SettingsKey::SetText(L"userGroup2", L"cn=developers,ou=groups,dc=example,dc=org");
         },
         {1, {"problem: userGroup2: never read: the list ends at its gap, userGroup1"}},
         L"frank", "frank-pw",
         {1, {"  primary group: cn=developers,ou=groups,dc=example,dc=org\n    not in adminGroup\n    in userGroup2, "
              "but after the gap at userGroup1: never read\n"}},
         0},
        {"a list entry stored as REG_EXPAND_SZ",
         [] {
             ConfigureClean(LdapPort());
             // 74 bytes is the DN's 36 characters and the ending null, 37 UTF-16 units of 2 bytes.
             // The type is odd but the text is still read, so the list goes on: frank is allowed
             // by userGroup1, the entry after this one.
             SettingsKey::SetText(L"userGroup0", L"cn=staff,ou=groups,dc=example,dc=org", REG_EXPAND_SZ);
         },
         {0, {"warning: userGroup0: stored as REG_EXPAND_SZ, 74 bytes: it reads as "
              "\"cn=staff,ou=groups,dc=example,dc=org\" (Corvane expands nothing): store it as REG_SZ",
              "!never read", "no problems\n"}},
         L"frank", "frank-pw", {0, {"decision: allowed: primary group matches userGroup1"}}, 1},
        {"the filter attribute of the wrong syntax",
         [] {
             ConfigureClean(LdapPort());
             // The search compares the attribute with the logon name, giving (member=bob). The
             // server finds no such DN and reports success with 0 entries, so the mistake shows as
             // a refusal of bob and not as an error.
             SettingsKey::SetText(L"filter", L"member");
         },
         {1, {"problem: filter: under schema rfc2307 (schema not set) the groups are searched for the user's logon "
              "name, but member holds DNs: set schema to rfc2307bis (or ad)",
              "1 problem\n"}},
         L"bob", "bob-pw",
         {1, {"filter (member=bob), attributes 1.1 -> result 0 (success), 0 entries\n",
              "decision: refused: none of the user's groups is in either list"}},
         0},
    });
}

TEST_F(MisconfigurationTest, HowValuesAreStored)
{
    RunRows({
        {"a value name in other letter case",
         [] {
             ConfigureClean(LdapPort());
             // Registry value names ignore letter case, so writing Server while server exists
             // would set the existing value and need not change its spelling. Deleting it first
             // makes the stored name really differ.
             SettingsKey::Delete(L"server");
             SettingsKey::SetText(L"Server", L"127.0.0.1");
         },
         {0, {"!: not set\n", "no problems\n"}}, L"alice", "alice-pw",
         {0, {"  server: 127.0.0.1\n", "decision: allowed as an administrator"}}, 1},
        {"a value too large for any setting, stored first",
         [] {
             SettingsKey::Reset();
             // Stored first, so that the listing meets it before the settings.
             SettingsKey::SetBytes(L"description", std::vector<BYTE>(70000, 'x'));
             SettingsKey::StoreExampleOrg(LdapPort());
             SettingsKey::ListAdminsStaffAndDevelopers();
             // The faulty setting comes after the large value. If the listing stopped at
             // description, this problem would go unreported; "1 problem" shows that it went on,
             // and that description counts as a warning.
             SettingsKey::SetText(L"tls", L"bogus");
         },
         {1, {"warning: description: not a setting Corvane reads: it is ignored",
              "problem: tls: not understood (starttls or ldaps): every logon is refused", "!: not set\n", "1 problem\n"}},
         L"alice", "alice-pw",
         {2, {"decision: error: Error connecting to server (no server was asked: tls holds a value Corvane does not "
              "understand (starttls or ldaps))"}}},
        {"required as one byte of REG_BINARY",
         [] {
             ConfigureClean(LdapPort());
             // The type is wrong but logons go on: explain shows required as 1 and alice is
             // allowed. So exit status 1 from check does not by itself mean that logons are
             // refused.
             SettingsKey::SetBytes(L"required", {1});
         },
         {1, {"problem: required: not a REG_DWORD (stored as REG_BINARY, 1 byte): it reads as required (1): store a "
              "REG_DWORD"}},
         L"alice", "alice-pw", {0, {"  required: 1\n"}}},
        {"tls=yes",
         [] {
             ConfigureClean(LdapPort());
             // The logon stops before any connection, so no password crosses the network under a
             // setting that was not understood. "no server completed" must be absent, as it would
             // put the blame on the server.
             SettingsKey::SetText(L"tls", L"yes");
         },
         {1, {"problem: tls: not understood (starttls or ldaps): every logon is refused",
              "live:\n  skipped: with the settings above Corvane opens no session\n"}},
         L"alice", "alice-pw",
         {2, {"decision: error: Error connecting to server (no server was asked: tls holds a value Corvane does not "
              "understand (starttls or ldaps))",
              "!no server completed"}}},
        {"timeout as text",
         [] {
             ConfigureClean(LdapPort());
             // The digit is not converted. One character and its null make 4 bytes of REG_SZ, and
             // both commands name that type and size, so that a value which looks right can be
             // seen to be stored wrongly.
             SettingsKey::SetText(L"timeout", L"5");
         },
         {1, {"problem: timeout: not understood (a REG_DWORD of seconds): every logon is refused: stored as REG_SZ, 4 "
              "bytes, which Corvane does not read: store a REG_DWORD"}},
         L"alice", "alice-pw",
         {2, {"  timeout: stored as REG_SZ, 4 bytes, which Corvane does not read (every logon is refused)\n",
              "decision: error: Error connecting to server (no server was asked: timeout holds a value Corvane does "
              "not understand (stored as REG_SZ, 4 bytes; a REG_DWORD of seconds, at most 86,400))"}}},
        {"base_dn as REG_DWORD",
         [] {
             ConfigureClean(LdapPort());
             // Unlike tls and timeout, an unreadable base_dn ends in a refusal: explain gives 1,
             // not 2, and the plug-in answers 0. The absent "search (" shows that the directory
             // was not asked.
             SettingsKey::SetNumber(L"base_dn", 1);
         },
         {1, {"problem: base_dn: stored as REG_DWORD, 4 bytes: Corvane does not read it: every logon is refused: store "
              "it as REG_SZ",
              "live:\n  skipped: with the settings above Corvane opens no session\n", "1 problem\n"}},
         L"alice", "alice-pw",
         {1, {"  base_dn: stored as REG_DWORD, 4 bytes, which Corvane does not read (every logon is refused)\n",
              "decision: refused: nothing was asked: base_dn holds a value Corvane does not understand (stored as "
              "REG_DWORD, 4 bytes; text, exact UTF-16)\n",
              "!search ("}},
         0},
        {"a user list's first entry as REG_DWORD",
         [] {
             ConfigureClean(LdapPort());
             // A REG_DWORD ends the list where REG_EXPAND_SZ did not, which makes two problems:
             // this entry and userGroup1 behind it. alice matches adminGroup0 and is refused all
             // the same, because her logon meets this entry too; her password is not tried, hence
             // no "bind as the user".
             SettingsKey::SetNumber(L"userGroup0", 0);
         },
         {1, {"problem: userGroup0: stored as REG_DWORD, 4 bytes: Corvane does not read it: the list ends here, and "
              "every logon that reads the list this far is refused: store it as REG_SZ",
              "problem: userGroup1: never read: the list ends at its gap, userGroup0", "!skipped", "2 problems\n"}},
         L"alice", "alice-pw",
         {1, {"    matches adminGroup0\n",
              "decision: refused: primary group matches adminGroup0, but userGroup0 is stored as a type Corvane does "
              "not read, and a logon that meets it decides nothing\n",
              "!bind as the user"}},
         0},
        {"timeout 0",
         [] {
             ConfigureClean(LdapPort());
             SettingsKey::SetNumber(L"timeout", 0);
         },
         {0, {"warning: timeout: 0, no time limit at all", "no problems\n"}}, L"alice", "alice-pw",
         {0, {"  timeout: 0 s\n", "decision: allowed"}}},
        {"passwords in clear text", [] { ConfigureClean(LdapPort()); }, {0, {kClearText, "no problems\n"}}, L"alice",
         "alice-pw", {0, {"server that answered: 127.0.0.1, clear text"}}},
        {"a search account without its password",
         [] {
             ConfigureClean(NoAnonPort());
             // With an account named but no password stored, explain stops before any server is
             // asked and does not bind anonymously instead. A wrong password, in the next test,
             // gets as far as the server's refusal.
             SettingsKey::SetText(L"bind_dn", L"cn=directory-reader,dc=example,dc=org");
         },
         {1, {"problem: bind_dn: no password stored for it"}}, L"alice", "alice-pw",
         {2, {"(no server was asked: bind_dn is set, but no password for it is stored"}}},
    });
}

// check must name the cause and the setting to change. A dead server is a problem when it is the
// only one, and a warning when the next in the list answers.
TEST_F(MisconfigurationTest, WhyEachServerFailed)
{
    RunRows({
        {"a wrong port",
         [] {
             ConfigureClean(LdapPort());
             SettingsKey::SetText(L"port", std::to_wstring(ClosedPort()));
         },
         {1, {"problem: server: 127.0.0.1:" + Port(ClosedPort()) +
              ", clear text: connection refused or lost (LDAP error 81, the client lost the server): nothing answers "
              "there: check server and port, and that the directory is running",
              "no server completed the session's bind"}},
         L"alice", "alice-pw",
         {2, {"  server 127.0.0.1:" + Port(ClosedPort()) + ", clear text: connection refused or lost",
              kRefusedByServer}}},
        {"the server stopped",
         [] {
             { ScriptedLdapServer gone(Relay2Port()); } // listened once, and stopped
             // The listener's scope has ended, so its port is closed again, and the finding has to
             // read as it does for a port that nothing listened on.
             ConfigureClean(Relay2Port());
         },
         {1, {"problem: server: 127.0.0.1:" + Port(Relay2Port()) + ", clear text: connection refused or lost"}},
         L"alice", "alice-pw", {2, {kRefusedByServer}}},
        {"an anonymous bind refused", [] { ConfigureClean(NoAnonPort()); },
         {1, {"problem: bind_dn: 127.0.0.1:" + Port(NoAnonPort()) +
              ", clear text: anonymous bind refused (LDAP error 48, inappropriateAuthentication; the server said: "
              "anonymous bind disallowed): this server requires a search account: set bind_dn (and corvane-admin "
              "set-bind-password)"}},
         L"alice", "alice-pw",
         {2, {"  server 127.0.0.1:" + Port(NoAnonPort()) + ", clear text: anonymous bind refused (LDAP error 48",
              kRefusedByServer}}},
        {"the search account's password wrong",
         [] {
             ConfigureClean(NoAnonPort());
             SettingsKey::SetText(L"bind_dn", L"cn=directory-reader,dc=example,dc=org");
             // Stored through the tool itself, once bind_dn is in place. A failed ASSERT leaves
             // this lambda and not the test, so the row would still run and fail on its texts.
             ASSERT_EQ(RunAdmin(L"set-bind-password", "not-the-reader-pw\n").exitCode, 0u);
         },
         {1, {"problem: bind_dn: 127.0.0.1:" + Port(NoAnonPort()) +
              ", clear text: search account's password refused (LDAP error 49, invalidCredentials",
              "check bind_dn, and run corvane-admin set-bind-password"}},
         L"alice", "alice-pw", {2, {"search account's password refused (LDAP error 49", kAccountRefused}}},
        {"TLS required by the server", [] { ConfigureClean(TlsPort()); },
         {1, {"problem: tls: not set, and the server refused the search of base_dn (LDAP error 13, "
              "confidentialityRequired): this server requires TLS: set tls (starttls or ldaps)"}},
         L"alice", "alice-pw", {1, {"-> result 13 (confidentialityRequired), 0 entries\n"}}},
        {"a dead first server",
         [] {
             ConfigureClean(LdapPort());
             // The first entry carries its own port; the second has none and takes the port
             // setting, LdapPort. As the second answers, check exits with 0 and the plug-in still
             // logs alice on.
             SettingsKey::SetText(L"server", L"127.0.0.1:" + std::to_wstring(ClosedPort()) + L" 127.0.0.1");
         },
         {0, {"warning: server: 127.0.0.1:" + Port(ClosedPort()) +
              ", clear text: connection refused or lost (LDAP error 81, the client lost the server): nothing answers "
              "there: check server and port, and that the directory is running; logons go on to the next server",
              "  server 127.0.0.1:" + Port(LdapPort()) + ", clear text: anonymous bind accepted\n", "no problems\n"}},
         L"alice", "alice-pw", {0, {"decision: allowed as an administrator"}}, 1},
        // A refused connection reads as refused whatever tls says, never as a refusal of StartTLS.
        {"a dead first server under StartTLS",
         [] {
             ConfigureClean(TlsPort());
             SettingsKey::SetText(L"server", L"127.0.0.1:" + std::to_wstring(ClosedPort()) + L" 127.0.0.1");
             // StartTLS is asked for over a connection that is already open, so a server that was
             // not reached cannot have refused it. The second server takes it and the logon goes
             // through.
             SettingsKey::SetText(L"tls", L"starttls");
             // Wine's client never returns from the schema's answer over TLS: check waits this long for it.
             SettingsKey::SetNumber(L"timeout", 2);
         },
         {0, {"warning: server: 127.0.0.1:" + Port(ClosedPort()) +
              ", StartTLS: connection refused or lost (LDAP error 81, the client lost the server): nothing answers "
              "there: check server and port, and that the directory is running; logons go on to the next server",
              "  server 127.0.0.1:" + Port(TlsPort()) + ", StartTLS: anonymous bind accepted\n", "!StartTLS refused",
              "no problems\n"}},
         L"alice", "alice-pw",
         {0, {"server that answered: 127.0.0.1, StartTLS", "decision: allowed as an administrator"}}, 1},
        {"nothing listening, under StartTLS",
         [] {
             ConfigureClean(ClosedPort());
             // There is no next server here, so the same failure is a problem and not a warning.
             // The absent "problem: tls" keeps the blame on server and port.
             SettingsKey::SetText(L"tls", L"starttls");
         },
         {1, {"problem: server: 127.0.0.1:" + Port(ClosedPort()) + ", StartTLS: connection refused or lost (LDAP error "
              "81, the client lost the server)",
              "!StartTLS refused", "!problem: tls"}},
         L"alice", "alice-pw",
         {2, {"  server 127.0.0.1:" + Port(ClosedPort()) + ", StartTLS: connection refused or lost",
              "!StartTLS refused", kRefusedByServer}}},
        {"nothing listening, under LDAPS",
         [] {
             ConfigureClean(ClosedPort());
             // Under LDAPS the handshake follows the connection directly, so a refused connection
             // could be mistaken for a TLS failure. The finding must still name the server.
             SettingsKey::SetText(L"tls", L"ldaps");
         },
         {1, {"problem: server: 127.0.0.1:" + Port(ClosedPort()) +
                  ", LDAPS: connection refused or lost (LDAP error 81, the client lost the server)",
              "!problem: tls"}},
         L"alice", "alice-pw",
         {2, {"  server 127.0.0.1:" + Port(ClosedPort()) + ", LDAPS: connection refused or lost", kRefusedByServer}}},
    });
}

// A server that takes the connection and never answers, and LDAPS spoken to a port that speaks
// clear text: neither tool waits longer than the plug-in would, and both say what was waited for.
TEST_F(MisconfigurationTest, ToolsAreBoundedByTheTimeout)
{
    // The expected lines spell out "3 s", so they have to change with this number.
    constexpr DWORD kLimitSeconds = 3;
    ScriptedLdapServer silent(RelayPort());
    ASSERT_TRUE(silent.Listening());
    silent.SilentFrom(1);
    const struct {
        const char *what;
        int port;
        // Null leaves tls unset, which the expected line shows as clear text.
        const wchar_t *tls;
        std::string line;
    } cases[] = {
        {"a silent server", RelayPort(), nullptr,
         "127.0.0.1:" + Port(RelayPort()) + ", clear text: timed out after 3 s (timeout): the server did not answer"},
        {"LDAPS to a clear-text port", LdapPort(), L"ldaps", "127.0.0.1:" + Port(LdapPort()) +
             ", LDAPS: timed out after 3 s (timeout): the server did not answer; a port that speaks clear text never "
             "answers the LDAPS handshake: check port and tls"},
    };
    for (const auto &c : cases) {
        ConfigureClean(c.port);
        if (c.tls)
            SettingsKey::SetText(L"tls", c.tls);
        SettingsKey::SetNumber(L"timeout", kLimitSeconds);
        for (const wchar_t *arguments : {L"check", L"explain alice"}) {
            const DWORD start = GetTickCount();
            const AdminRun run = RunAdmin(arguments, "alice-pw\n");
            // Unsigned subtraction gives the right time even if the tick counter wraps to 0
            // between the two readings. The bound it is held to is 1000 * 3 + 4000 = 7,000 ms: one
            // wait of 3 s, and 4 s for starting the process and its other work.
            const DWORD elapsed = GetTickCount() - start;
            // Each waits for the server once: explain says why from its own logon's opening.
            EXPECT_LT(elapsed, 1000 * kLimitSeconds + 4000) << c.what << ": " << arguments << "\n" << run.output;
            EXPECT_NE(run.output.find(c.line), std::string::npos) << c.what << ": " << arguments << "\n" << run.output;
            // The two commands do not share a failure status (a dead server gives 1 and 2 in the
            // rows above), so any status but 0 will do.
            EXPECT_NE(run.exitCode, 0u) << c.what << ": " << arguments << "\n" << run.output;
        }
    }
}

} // namespace
