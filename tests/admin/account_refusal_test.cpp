// corvane-admin check and explain when the search account's bind is refused: the reason Active
// Directory gives in its diagnostic text ("data 775"), with what to do, from the scripted server
// for every reason and from the Samba AD fixture's own accounts for those it can produce; and
// that the tool's trial, like a logon, sends a refused password no more.
#include "scripted_ldap_server.h" // winsock2.h before windows.h
#include "admin_tool.h"
#include "domain_administrator.h"
#include "settings_key.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace LdapReply;

// No directory has to hold this entry for the scripted tests: the answer to the bind is set
// beforehand, whatever name the bind carries.
const WCHAR kReader[] = L"cn=directory-reader,dc=example,dc=org";
// The tail of the line that check and explain print after the advice. Cases whose expected text
// stops earlier leave it out, since the output is searched for a part of the line.
const std::string kMemo = "; Corvane sends a refused password again only once another is stored (corvane-admin "
                          "set-bind-password), bind_dn changes, or 15 minutes have passed";
// What explain decides once the search account is refused, the same for the scripted server and
// for Samba: an error and no refusal of the user, about whom nothing was learnt.
const std::string kExplainDecision = "decision: error: Error connecting to server (the search account's bind was "
                                     "refused: no other server is asked with the same password)";

// The code stands between "data " and a comma, so AdText("775") ends in "data 775, v2580". The
// tool has to compare the whole code: "7750" begins like a lockout's 775 and must not be taken for
// one.
std::string AdText(const std::string &data)
{
    return "80090308: LdapErr: DSID-0C09042F, comment: AcceptSecurityContext error, data " + data + ", v2580";
}

// A BindResponse put together in BER: tag 0x61, the result code 0x31 (the 49, invalidCredentials,
// of the expected texts), an empty matched DN, then `text` as the diagnostic message the tool
// quotes and searches for the reason.
std::string RefusedBind(const std::string &text)
{
    return Tlv(0x61, Tlv(0x0a, "\x31") + Tlv(0x04, "") + Tlv(0x04, text));
}

std::string Host(int port) { return "127.0.0.1:" + std::to_string(port); }
// Widens byte by byte, which is right for ASCII alone; the callers pass addresses and ports.
std::wstring Wide(const std::string &ascii) { return std::wstring(ascii.begin(), ascii.end()); }

class AccountRefusalTest : public ::testing::Test {
protected:
    // Runs after a failed ASSERT as well, so the settings of one test do not reach the next.
    void TearDown() override { SettingsKey::Remove(); }
};

// One server and one stored password serve the whole table; from case to case the bind's answer
// alone changes. Each run of the tool is a process of its own that knows nothing of the refusal
// before it, which is why the same password is sent again for the next case.
TEST_F(AccountRefusalTest, CheckAndExplainNameTheDirectorysReason)
{
    ScriptedLdapServer server(Relay2Port());
    ASSERT_TRUE(server.Listening());
    SettingsKey::ConfigureExampleOrg(Relay2Port());
    SettingsKey::ListAdminsAndStaff();
    SettingsKey::SetText(L"bind_dn", kReader);
    // Has to come before the runs: a bind_dn without a stored password is a problem of its own,
    // and the refusal under test would not be what check reports.
    ASSERT_EQ(RunAdmin(L"set-bind-password", "reader-pw\n").exitCode, 0u);
    // The opening for reasons that lie with the account whatever password is stored: 525, 775, 533
    // and 701.
    const std::string refused = Host(Relay2Port()) + ", clear text: search account refused (LDAP error 49, "
                                                     "invalidCredentials; the server said: ";
    // The opening for reasons that a newly stored password can settle: 52e, 532 and 773. A text
    // without a known code gets it too, "7750" among them.
    const std::string password = Host(Relay2Port()) + ", clear text: search account's password refused (LDAP "
                                                      "error 49, invalidCredentials; the server said: ";
    // Each `line` joins the opening, the server's text as sent, and the advice for the code. The
    // last cases are edges of reading the code: "52E" is understood in capitals yet quoted
    // unchanged, and in "data 533" the code is ended by the end of the text instead of a comma.
    const struct {
        const char *what;
        std::string text;
        std::string line;
    } cases[] = {
        {"a wrong password", AdText("52e"),
         password + AdText("52e") + "): the password is wrong, or the name is no account (Active Directory says the "
                                    "same of both) (data 52e): run corvane-admin set-bind-password with the "
                                    "account's password, and check bind_dn" + kMemo},
        {"no such account", AdText("525"),
         refused + AdText("525") + "): bind_dn names no account (data 525): set bind_dn to the account's DN or user "
                                   "principal name" + kMemo},
        {"locked out", AdText("775"),
         refused + AdText("775") + "): the account is locked out (data 775): unlock it in the directory (Active "
                                   "Directory Users and Computers: the account's Account tab, Unlock account), once "
                                   "the password stored is right (corvane-admin set-bind-password)" + kMemo},
        {"disabled", AdText("533"),
         refused + AdText("533") + "): the account is disabled (data 533): enable it in the directory" + kMemo},
        {"the password expired", AdText("532"),
         password + AdText("532") + "): the account's password has expired (data 532): reset it in the directory, "
                                    "store it with corvane-admin set-bind-password, and exempt the account from "
                                    "expiry (Password never expires)" + kMemo},
        {"the account expired", AdText("701"),
         refused + AdText("701") + "): the account has expired (data 701): clear its expiry date in the directory "
                                   "(Account expires: Never)" + kMemo},
        {"must change its password", AdText("773"),
         password + AdText("773") + "): the account must change its password (data 773): set a new one in the "
                                    "directory without \"User must change password at next logon\", and store it "
                                    "with corvane-admin set-bind-password" + kMemo},
        {"a directory that names no reason", "invalid credentials",
         password + "invalid credentials): check bind_dn, and run corvane-admin set-bind-password" + kMemo},
        {"a code this does not know", AdText("7750"),
         password + AdText("7750") + "): check bind_dn, and run corvane-admin set-bind-password" + kMemo},
        {"the reason in capitals", AdText("52E"), password + AdText("52E") + "): the password is wrong"},
        {"a reason with no end but the text's", "data 533", refused + "data 533): the account is disabled"},
    };
    for (const auto &c : cases) {
        // Sets the answer to a connection's first request, the bind, in place of the previous
        // case's. Both runs below meet it.
        server.Answer(1, {RefusedBind(c.text)});
        const AdminRun check = RunAdmin(L"check");
        EXPECT_EQ(check.exitCode, 1u) << c.what;
        ExpectOutputHolds(check, {"problem: bind_dn: " + c.line}, c.what);
        const AdminRun explain = RunAdmin(L"explain alice", "alice-pw\n");
        // 2 is explain's exit code for an error; a refused user gives 1 and an allowed one 0, as
        // the last test of these shows.
        EXPECT_EQ(explain.exitCode, 2u) << c.what;
        ExpectOutputHolds(explain, {"  server " + c.line, kExplainDecision}, c.what);
    }
}

// The tool's trial, in a process of its own, sends a refused password once: check tries every
// server and says why it sent nothing to the next; explain's logon, as the plug-in's, stops.
TEST_F(AccountRefusalTest, NoMoreThanOneRefusalPerRun)
{
    // Both have to listen: with the second port closed, a count of no connections would say
    // nothing about whether the tool tried it.
    ScriptedLdapServer first(Relay2Port()), second(RelayPort());
    ASSERT_TRUE(first.Listening() && second.Listening());
    SettingsKey::ConfigureExampleOrg(Relay2Port());
    SettingsKey::ListAdminsAndStaff();
    // Replaces the single server by a list, tried in this order, each entry with its own port and
    // a blank between them.
    SettingsKey::SetText(L"server", Wide(Host(Relay2Port()) + " " + Host(RelayPort())));
    SettingsKey::SetText(L"bind_dn", kReader);
    ASSERT_EQ(RunAdmin(L"set-bind-password", "not-the-reader-pw\n").exitCode, 0u);
    // Both servers would refuse alike, so a tool that went on to the second would be given a
    // second refusal to report, not a success that hides the mistake.
    first.Answer(1, {RefusedBind(AdText("52e"))});
    second.Answer(1, {RefusedBind(AdText("52e"))});

    const AdminRun check = RunAdmin(L"check");
    // check still prints a line for the second server, with the reason for its silence. The age of
    // "0 s" holds because the refusal came from the server before it in the same run.
    ExpectOutputHolds(check,
                      {"problem: bind_dn: " + Host(Relay2Port()) + ", clear text: search account's password refused",
                       "problem: bind_dn: " + Host(RelayPort()) +
                           ", clear text: not sent: this search account's bind was refused 0 s ago (above), and "
                           "Corvane sends a refused password again only once another is stored (corvane-admin "
                           "set-bind-password), bind_dn changes, or 15 minutes have passed: every refusal counts "
                           "against the account"},
                      "check");
    // The printed line alone would not prove that nothing was sent; the server's own count does.
    EXPECT_EQ(second.ConnectionsSeen(), 0) << "check";

    const AdminRun explain = RunAdmin(L"explain alice", "alice-pw\n");
    ExpectOutputHolds(explain,
                      {"  server " + Host(Relay2Port()) + ", clear text: search account's password refused",
                       kExplainDecision, "!  server " + Host(RelayPort())},
                      "explain");
    EXPECT_EQ(second.ConnectionsSeen(), 0) << "explain";
    // One connection from check and one from explain, 1 + 1 = 2. A retry within a run, or a second
    // connection after the refusal, would raise it.
    EXPECT_EQ(first.ConnectionsSeen(), 2) << "one bind a run";
}

// The Samba AD fixture's accounts, each in the state its name says (tests/env/samba-fixture.sh).
void ConfigureDomain(const std::wstring &account, const std::string &password)
{
    // LDAPS here and the port 636 in SambaLine belong together: another mode would change the
    // start of each expected line.
    SettingsKey::ConfigureSambaDomain(L"ldaps");
    SettingsKey::SetNumber(L"timeout", 5);
    SettingsKey::SetText(L"bind_dn", account + L"@example.com");
    // An ASSERT that fails here leaves this helper, not the test that called it; the test goes on
    // and fails at its own checks.
    ASSERT_EQ(RunAdmin(L"set-bind-password", password + "\n").exitCode, 0u);
}

// The start that check and explain share for a line about the domain controller, put before the
// part a test cares about.
std::string SambaLine(const std::string &what)
{
    const std::wstring address = SambaAddress();
    return std::string(address.begin(), address.end()) + ":636, LDAPS: " + what;
}

TEST_F(AccountRefusalTest, SambaSaysWhichItIs)
{
    // The same split of openings as with the scripted server, now with the text a real domain
    // controller sends: a wrong or outdated password blames the password, a disabled or expired
    // account blames the account. Apart from the first, the cases use the account's right
    // password, so the refusal comes from its state.
    const struct {
        const char *what;
        const wchar_t *account;
        std::string password;
        std::string line;
    } cases[] = {
        {"a wrong password", L"reader", "not-the-reader-pw",
         "search account's password refused (LDAP error 49, invalidCredentials; the server said: 80090308: LdapErr: "
         "DSID-0C0903A9, comment: AcceptSecurityContext error, data 52e, v1db1): the password is wrong"},
        {"a disabled account", L"idle-reader", "idle-reader-pw",
         "search account refused (LDAP error 49, invalidCredentials; the server said: 80090308: LdapErr: "
         "DSID-0C0903A9, comment: AcceptSecurityContext error, data 533, v1db1): the account is disabled (data 533)"},
        {"an expired account", L"expired-reader", "expired-reader-pw",
         "search account refused (LDAP error 49, invalidCredentials; the server said: 80090308: LdapErr: "
         "DSID-0C0903A9, comment: AcceptSecurityContext error, data 701, v1db1): the account has expired (data 701)"},
        {"a password to change at next logon", L"renew-reader", "renew-reader-pw",
         "search account's password refused (LDAP error 49, invalidCredentials; the server said: 80090308: LdapErr: "
         "DSID-0C0903A9, comment: AcceptSecurityContext error, data 773, v1db1): the account must change its "
         "password (data 773)"},
    };
    for (const auto &c : cases) {
        // Sets the account and stores its password anew for the case, before either run reads
        // them.
        ConfigureDomain(c.account, c.password);
        const AdminRun check = RunAdmin(L"check");
        EXPECT_EQ(check.exitCode, 1u) << c.what;
        ExpectOutputHolds(check, {"problem: bind_dn: " + SambaLine(c.line)}, c.what);
        // ben and this password are a pair the domain accepts, as a later test shows, so the error
        // can come from the search account alone.
        const AdminRun explain = RunAdmin(L"explain ben", "ben-pw\n");
        ExpectOutputHolds(explain, {"  server " + SambaLine(c.line), kExplainDecision}, c.what);
    }
}

// The account with a lockout threshold of 5, on two servers listed (the same domain controller
// twice): each run of check counts one bad password, the fifth locks the account, the right
// password then meets the lock, and unlocking it is the fix.
TEST_F(AccountRefusalTest, SambaLockedOut)
{
    const std::wstring account = DomainAccountDn(L"locked-reader");
    // An earlier run that stopped halfway may have left the account locked or its count above 0;
    // the counts below are exact and need a start from zero.
    ASSERT_TRUE(UnlockAccount(account));
    ConfigureDomain(L"locked-reader", "not-the-locked-reader-pw");
    // The same controller twice makes a second send visible: if the password went to both entries,
    // the count after the first run would be 2 and not 1.
    SettingsKey::SetText(L"server", SambaAddress() + L" " + SambaAddress());
    const int before = BadPasswordCount(account);
    ASSERT_EQ(before, 0);
    // With the threshold of 5, runs 1 to 5 leave counts 1 to 5, and the fifth refusal locks the
    // account. The fifth run itself still reads as a wrong password; the lock shows from the next
    // bind on.
    for (int run = 1; run <= 5; ++run) {
        const AdminRun check = RunAdmin(L"check");
        ExpectOutputHolds(check,
                          {"problem: bind_dn: " + SambaLine("search account's password refused"),
                           "problem: bind_dn: " + SambaLine("not sent: this search account's bind was refused")},
                          "run " + std::to_string(run));
        EXPECT_EQ(BadPasswordCount(account), run) << "one bad password a run";
    }
    // The right password is stored while the account is locked, so what the next run reports is
    // the lock and no longer a wrong password.
    ASSERT_EQ(RunAdmin(L"set-bind-password", "locked-reader-pw\n").exitCode, 0u);
    const AdminRun locked = RunAdmin(L"check");
    // Two separate pieces, so that the controller's text between the error number and the code is
    // left open.
    ExpectOutputHolds(locked, {"problem: bind_dn: " + SambaLine("search account refused (LDAP error 49"),
                               "data 775, v1db1): the account is locked out (data 775): unlock it in the directory"},
                      "the right password, locked");
    const AdminRun explain = RunAdmin(L"explain ben", "ben-pw\n");
    ExpectOutputHolds(explain, {"the account is locked out (data 775)", kExplainDecision}, "explain, locked");

    // Unlocking is the sole change before the last run: the password stored above is then
    // accepted. It also leaves the account usable for the next run of the tests.
    ASSERT_TRUE(UnlockAccount(account));
    const AdminRun unlocked = RunAdmin(L"check");
    ExpectOutputHolds(unlocked, {"  server " + SambaLine("search account's bind accepted")}, "unlocked");
}

// A user's own bind refused: the host sees a plain refusal, explain names the reason the domain
// controller gave, with what can be done. Every account of the domain is in Domain Users.
TEST_F(AccountRefusalTest, ExplainNamesWhyTheDirectoryRefusedAUsersPassword)
{
    // The search account is in order here, so the searches succeed and a refusal belongs to the
    // user who logs on.
    ConfigureDomain(L"reader", "reader-pw");
    SettingsKey::SetText(L"user_container", L"DC=example,DC=com");
    SettingsKey::SetText(L"base_dn", L"DC=example,DC=com");
    // A group that holds all these users keeps membership out of the result: what differs between
    // the cases is the user's own bind, or the name.
    SettingsKey::SetList(L"userGroup", {L"CN=Domain Users,CN=Users,DC=example,DC=com"});
    const struct {
        const char *what;
        const wchar_t *user;
        std::string password;
        std::vector<std::string> texts;
    } cases[] = {
        {"a wrong password", L"ben", "not-ben-pw",
         {"data 52e: the password is wrong, or the name is no account", "the user types the password again"}},
        {"a disabled account", L"idle-reader", "idle-reader-pw",
         {"data 533: the account is disabled: enable the account in the directory"}},
        {"an expired account", L"expired-reader", "expired-reader-pw",
         {"data 701: the account has expired: extend or clear the account's expiry date"}},
        {"a password to change at next logon", L"renew-reader", "renew-reader-pw",
         {"data 773: the account must change its password: the user changes the password at a machine that can"}},
        {"another domain's name", L"OTHER\\ben", "ben-pw",
         {"decision: refused: the name names another domain: no search sent"}},
    };
    // The settings stay the same throughout. OTHER\ben comes with ben's right password, so its
    // refusal is due to the domain in the name and is decided before a search.
    for (const auto &c : cases) {
        const AdminRun explain = RunAdmin(L"explain " + std::wstring(c.user), c.password + "\n");
        EXPECT_EQ(explain.exitCode, 1u) << c.what << "\n" << explain.output;
        ExpectOutputHolds(explain, c.texts, c.what);
    }
    // Without this, settings that refuse everybody would pass the exit codes above.
    const AdminRun allowed = RunAdmin(L"explain ben", "ben-pw\n");
    EXPECT_EQ(allowed.exitCode, 0u) << "the control: the right password\n" << allowed.output;
}

} // namespace
