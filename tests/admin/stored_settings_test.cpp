// corvane-admin check on settings stored as Corvane cannot read them: each wrong type named with
// the type, the real plug-in refusing the same logon beside it; connection settings that the
// plug-in would stop at, with which nothing at all reaches the server, not even a connection; and
// the names Active Directory binds by, offline.
#include "scripted_ldap_server.h" // winsock2.h before windows.h
#include "admin_tool.h"
#include "corvane_plugin.h"
#include "settings_key.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

void ConfigureClean(int port)
{
    SettingsKey::ConfigureExampleOrg(port);
    SettingsKey::ListAdminsStaffAndDevelopers();
}

std::vector<BYTE> Bytes(std::initializer_list<BYTE> bytes) { return std::vector<BYTE>(bytes); }

// "starttls" as REG_MULTI_SZ writes it: each string with its zero, and one zero more.
std::vector<BYTE> MultiString(const std::wstring &text)
{
    std::wstring units = text;
    units.push_back(L'\0');
    units.push_back(L'\0');
    const BYTE *data = reinterpret_cast<const BYTE *>(units.data());
    return std::vector<BYTE>(data, data + units.size() * sizeof(WCHAR));
}

class StoredSettingsTest : public ::testing::Test {
protected:
    void TearDown() override { SettingsKey::Remove(); }
};

const char kSkipped[] = "live:\n  skipped: with the settings above Corvane opens no session\n";

// Every type a setting is not, for a text setting, a number and a list entry: check names the
// value and how it is stored, and the real plug-in refuses alice (allowed with clean settings).
TEST_F(StoredSettingsTest, EachWrongTypeIsNamedWithItsType)
{
    const char kTextUnread[] = ": Corvane does not read it: every logon is refused: store it as REG_SZ\n";
    const struct {
        const char *what;
        const wchar_t *name;
        std::vector<BYTE> bytes;
        DWORD type;
        std::string reported;
        bool live; // the session still opens: only logons that read the list this far are refused
    } cases[] = {
        {"base_dn as REG_DWORD", L"base_dn", Bytes({1, 0, 0, 0}), REG_DWORD,
         std::string("problem: base_dn: stored as REG_DWORD, 4 bytes") + kTextUnread, false},
        {"user_attribute as REG_BINARY", L"user_attribute", Bytes({'u', 0, 'i', 0, 'd', 0}), REG_BINARY,
         std::string("problem: user_attribute: stored as REG_BINARY, 6 bytes") + kTextUnread, false},
        {"server as REG_MULTI_SZ", L"server", MultiString(L"127.0.0.1"), REG_MULTI_SZ,
         std::string("problem: server: stored as REG_MULTI_SZ, 22 bytes") + kTextUnread, false},
        {"schema as REG_QWORD", L"schema", Bytes({0, 0, 0, 0, 0, 0, 0, 0}), REG_QWORD,
         std::string("problem: schema: stored as REG_QWORD, 8 bytes") + kTextUnread, false},
        {"filter as REG_NONE", L"filter", Bytes({'m', 0}), REG_NONE,
         std::string("problem: filter: stored as REG_NONE, 2 bytes") + kTextUnread, false},
        {"member_of as REG_DWORD", L"member_of", Bytes({0, 0, 0, 0}), REG_DWORD,
         std::string("problem: member_of: stored as REG_DWORD, 4 bytes") + kTextUnread, false},
        {"bind_dn as REG_BINARY", L"bind_dn", Bytes({'c', 0, 'n', 0}), REG_BINARY,
         std::string("problem: bind_dn: stored as REG_BINARY, 4 bytes") + kTextUnread, false},
        {"timeout as REG_SZ", L"timeout", Bytes({'5', 0, 0, 0}), REG_SZ,
         "problem: timeout: not understood (a REG_DWORD of seconds): every logon is refused: stored as REG_SZ, 4 "
         "bytes, which Corvane does not read: store a REG_DWORD\n",
         false},
        {"timeout as four bytes of REG_BINARY", L"timeout", Bytes({5, 0, 0, 0}), REG_BINARY,
         "problem: timeout: not understood (a REG_DWORD of seconds): every logon is refused: stored as REG_BINARY, 4 "
         "bytes",
         false},
        {"timeout as REG_QWORD", L"timeout", Bytes({5, 0, 0, 0, 0, 0, 0, 0}), REG_QWORD,
         "problem: timeout: not understood (a REG_DWORD of seconds): every logon is refused: stored as REG_QWORD, 8 "
         "bytes",
         false},
        {"nesting as a REG_DWORD of two bytes", L"nesting", Bytes({2, 0}), REG_DWORD,
         "problem: nesting: not understood (a REG_DWORD of levels): every logon is refused: stored as REG_DWORD, 2 "
         "bytes",
         false},
        {"nesting as REG_DWORD_BIG_ENDIAN", L"nesting", Bytes({0, 0, 0, 2}), REG_DWORD_BIG_ENDIAN,
         "problem: nesting: not understood (a REG_DWORD of levels): every logon is refused: stored as "
         "REG_DWORD_BIG_ENDIAN, 4 bytes",
         false},
        {"a user list's first entry as REG_DWORD", L"userGroup0", Bytes({0, 0, 0, 0}), REG_DWORD,
         "problem: userGroup0: stored as REG_DWORD, 4 bytes: Corvane does not read it: the list ends here, and every "
         "logon that reads the list this far is refused: store it as REG_SZ\n",
         true},
        {"a user list's entry as REG_MULTI_SZ", L"userGroup1",
         MultiString(L"cn=developers,ou=groups,dc=example,dc=org"), REG_MULTI_SZ,
         "problem: userGroup1: stored as REG_MULTI_SZ, 86 bytes: Corvane does not read it: the list ends here", true},
    };
    CorvanePlugin plugin;
    for (const auto &c : cases) {
        ConfigureClean(LdapPort());
        SettingsKey::SetBytes(c.name, c.bytes, c.type);
        const AdminRun run = RunAdmin(L"check");
        EXPECT_EQ(run.exitCode, 1u) << c.what << "\n" << run.output;
        ExpectOutputHolds(run, {c.reported, c.live ? "!skipped" : kSkipped, "!not understood (starttls"}, c.what);
        EXPECT_EQ(RunLogon(plugin, L"alice", L"alice-pw").result, 0) << c.what;
    }
}

// With tls set and a search account whose password is stored, each connection setting that the
// plug-in would stop at: check names it and opens no connection, nor does explain's logon, so
// the search account's password never leaves. The first row, with every setting readable, shows
// that the server would have seen the connection.
TEST_F(StoredSettingsTest, NothingIsSentWhileAConnectionSettingIsUnreadable)
{
    ScriptedLdapServer server(Relay2Port());
    ASSERT_TRUE(server.Listening());
    const struct {
        const char *what;
        std::function<void()> spoil;
        std::string reported;
        std::string explained; // what explain says was not asked
    } cases[] = {
        {"every setting readable", [] {}, "problem: tls: 127.0.0.1:" + std::to_string(Relay2Port()) +
                                              ", StartTLS: StartTLS refused (LDAP error 53",
         ""},
        {"a lone surrogate in server",
         [] { SettingsKey::SetText(L"server", L"127.0.0.1 ldap\xD800.example.org"); },
         "problem: server: not exact UTF-16 text (it holds half of a surrogate pair): every logon is refused\n",
         "server holds a value Corvane does not understand (text, exact UTF-16)"},
        {"port as REG_DWORD",
         [] {
             const DWORD number = static_cast<DWORD>(Relay2Port());
             const BYTE *data = reinterpret_cast<const BYTE *>(&number);
             SettingsKey::SetBytes(L"port", std::vector<BYTE>(data, data + sizeof number), REG_DWORD);
         },
         "problem: port: stored as REG_DWORD, 4 bytes: Corvane does not read it: every logon is refused",
         "port holds a value Corvane does not understand (stored as REG_DWORD, 4 bytes; text, exact UTF-16)"},
        {"tls as REG_MULTI_SZ", [] { SettingsKey::SetBytes(L"tls", MultiString(L"starttls"), REG_MULTI_SZ); },
         "problem: tls: stored as REG_MULTI_SZ, 20 bytes: Corvane does not read it: every logon is refused",
         "tls holds a value Corvane does not understand (stored as REG_MULTI_SZ, 20 bytes; starttls or ldaps)"},
        {"tls naming no transport", [] { SettingsKey::SetText(L"tls", L"tls"); },
         "problem: tls: not understood (starttls or ldaps): every logon is refused",
         "tls holds a value Corvane does not understand (starttls or ldaps)"},
        {"timeout as text", [] { SettingsKey::SetText(L"timeout", L"5"); },
         "problem: timeout: not understood (a REG_DWORD of seconds): every logon is refused: stored as REG_SZ",
         "timeout holds a value Corvane does not understand (stored as REG_SZ, 4 bytes; a REG_DWORD of seconds"},
        {"a stored password that does not decrypt",
         [] {
             HKEY key = nullptr;
             ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Velmo\\Corvane\\Secret", 0, KEY_SET_VALUE, &key),
                       ERROR_SUCCESS);
             const BYTE garbage[] = {1, 2, 3, 4, 5, 6, 7, 8};
             EXPECT_EQ(RegSetValueExW(key, L"bind_password", 0, REG_BINARY, garbage, sizeof garbage), ERROR_SUCCESS);
             RegCloseKey(key);
         },
         "problem: bind_dn: the password stored for it does not decrypt on this machine (corvane-admin "
         "set-bind-password): every logon is refused",
         "bind_dn is set, but no password for it is stored, or it does not decrypt"},
    };
    int connectionsBefore = 0;
    for (const auto &c : cases) {
        ConfigureClean(Relay2Port());
        SettingsKey::SetText(L"tls", L"starttls");
        SettingsKey::SetText(L"bind_dn", L"cn=directory-reader,dc=example,dc=org");
        ASSERT_EQ(RunAdmin(L"set-bind-password", "reader-pw\n").exitCode, 0u);
        c.spoil();
        connectionsBefore = server.ConnectionsSeen();
        const AdminRun check = RunAdmin(L"check");
        EXPECT_EQ(check.exitCode, 1u) << c.what << "\n" << check.output;
        ExpectOutputHolds(check, {c.reported}, c.what);
        const AdminRun explain = RunAdmin(L"explain alice", "alice-pw\n");
        EXPECT_EQ(explain.exitCode, 2u) << c.what << "\n" << explain.output;
        if (c.explained.empty()) {
            EXPECT_GT(server.ConnectionsSeen(), connectionsBefore) << c.what << ": the server saw nothing";
            continue;
        }
        ExpectOutputHolds(check, {"1 problem\n", kSkipped}, c.what);
        ExpectOutputHolds(explain, {"(no server was asked: " + c.explained}, c.what);
        EXPECT_EQ(server.ConnectionsSeen(), connectionsBefore) << c.what << ": a connection reached the server";
    }
    for (const SeenRequest &request : server.Requests())
        EXPECT_NE(request.op, 0x60) << "a bind was sent, as " << request.dn;
}

// Active Directory binds by a DN, a user principal name and a down-level logon name; every other
// directory by a DN alone. Offline: nothing listens where server points.
TEST_F(StoredSettingsTest, TheNamesActiveDirectoryBindsBy)
{
    const char kNotADn[] = "problem: bind_dn: not a DN (RFC 4514)";
    const struct {
        const wchar_t *schema;
        const wchar_t *bindDn;
        std::string reported; // "!..." where bind_dn must not be a problem
    } cases[] = {
        {L"ad", L"CORVANE\\reader", std::string("!") + kNotADn},
        {L"ad", L"reader@example.com", std::string("!") + kNotADn},
        {L"ad", L"CN=reader,CN=Users,DC=example,DC=com", std::string("!") + kNotADn},
        {L"rfc2307bis", L"CORVANE\\reader",
         "problem: bind_dn: not a DN (RFC 4514): an = is missing after an attribute name; a down-level logon name "
         "(DOMAIN\\name) is taken only under schema ad\n"},
        {L"rfc2307", L"CORVANE\\reader", "a down-level logon name (DOMAIN\\name) is taken only under schema ad\n"},
        {L"ad", L"CORVANE\\", kNotADn},
        {L"ad", L"\\reader", kNotADn},
        {L"ad", L"SIXTEEN-LETTERS-\\reader", kNotADn},
        {L"ad", L"CORVANE\\read:er", kNotADn},
        {L"ad", L"CORVANE\\reader\\other", kNotADn},
    };
    for (const auto &c : cases) {
        SettingsKey::ConfigureExampleOrg(ClosedPort());
        SettingsKey::SetText(L"schema", c.schema);
        SettingsKey::SetText(L"bind_dn", c.bindDn);
        ASSERT_EQ(RunAdmin(L"set-bind-password", "reader-pw\n").exitCode, 0u);
        const AdminRun run = RunAdmin(L"check");
        const std::string what = std::string(c.bindDn, c.bindDn + wcslen(c.bindDn)) + " under " +
                                 std::string(c.schema, c.schema + wcslen(c.schema));
        ExpectOutputHolds(run, {c.reported, "!bind_dn: no password stored"}, what);
    }
}

} // namespace
