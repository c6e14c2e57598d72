// One state of the settings per logon: a change made while a logon reads them (a Group Policy
// refresh writes over the values, or deletes and writes them again) restarts the searches once
// and never sends the user's password twice; a value stored as a type its setting is not
// decides nothing. The real DLL, the scripted server and the tests' slapd.
#include "scripted_ldap_server.h" // winsock2.h before windows.h
#include "scripted_alice.h"
#include "corvane_plugin.h"
#include "logon_threads.h"
#include "settings_key.h"
#include "slapd_log.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

const wchar_t kConnectionError[] = L"Error connecting to server";
const wchar_t kNetadmins[] = L"cn=netadmins,ou=groups,dc=example,dc=org";

class SettingsChangeTest : public ::testing::Test {
protected:
    void TearDown() override { SettingsKey::Remove(); }
    CorvanePlugin plugin;
};

TEST_F(SettingsChangeTest, AChangeDuringTheSearchesRestartsThemOnceAndThePasswordIsSentOnce)
{
    // Each change is made while the membership search (request 4) waits for its answer, after
    // the primary group was already put to the administrator list.
    const struct {
        const char *what;
        std::vector<int> changedOnConnections;
        std::function<void()> change;
        int result;
        bool admin;
        int connections; // one per read of the settings
        size_t userBinds;
    } cases[] = {
        {"no change", {}, [] {}, 1, true, 1, 1},
        // Refusing every logon during a policy refresh would pass a test that only looks for
        // wrong grants: one change of a value the logon does not even read still decides it.
        {"an unrelated value written once", {1}, [] { SettingsKey::SetText(L"comment", L"refreshed"); }, 1, true, 2,
         1},
        {"the lists deleted and written again, once", {1}, [] {
             SettingsKey::SetList(L"adminGroup", {});
             SettingsKey::SetList(L"userGroup", {});
             SettingsKey::ListAdminsAndStaff();
         }, 1, true, 2, 1},
        // The first read allowed alice as an administrator; the state she is decided by has no
        // list that holds her groups.
        {"the lists emptied once", {1}, [] {
             SettingsKey::SetList(L"adminGroup", {});
             SettingsKey::SetList(L"userGroup", {});
         }, 0, false, 2, 0},
        {"a value written during each of two reads", {1, 2}, [] {
             static int n = 0;
             SettingsKey::SetText(L"comment", L"refresh " + std::to_wstring(++n));
         }, 0, false, 2, 0},
    };
    for (const auto &c : cases) {
        SettingsKey::ConfigureExampleOrg(Relay2Port());
        SettingsKey::ListAdminsAndStaff();
        SettingsKey::SetNumber(L"timeout", 5);
        ScriptedLdapServer server(Relay2Port());
        ASSERT_TRUE(server.Listening());
        ScriptAlice(server);
        for (int connection : c.changedOnConnections)
            server.BeforeAnswering(connection, 4, c.change);
        const LogonOutcome got = RunLogon(plugin, L"alice", L"alice-pw");
        EXPECT_EQ(got.result, c.result) << c.what;
        EXPECT_EQ(got.adminSet, c.admin) << c.what;
        EXPECT_EQ(got.errorText, L"") << c.what << ": a changed key is no connection failure";
        EXPECT_EQ(server.ConnectionsSeen(), c.connections) << c.what;
        EXPECT_EQ(server.UserBindsSeen(), c.userBinds) << c.what << ": the password, once at most";
    }
}

// Two states of the settings, each of which refuses dave (a member of netadmins, by memberUid):
// A searches the groups where there are none (base_dn ou=nowhere) and lists netadmins; B
// searches them where they are and lists nothing. A logon that searched by B's base_dn and
// compared with A's list would allow him as an administrator: a state that never existed.
struct StateWriter {
    bool deleteFirst = false; // delete every value that changes, then write it again
    volatile LONG stop = 0;
    volatile LONG writes = 0;

    void Write(bool stateA) const
    {
        if (deleteFirst) {
            SettingsKey::Delete(L"base_dn");
            SettingsKey::Delete(L"adminGroup0");
        }
        SettingsKey::SetText(L"base_dn", stateA ? L"ou=nowhere,dc=example,dc=org" : L"ou=groups,dc=example,dc=org");
        if (stateA)
            SettingsKey::SetText(L"adminGroup0", kNetadmins);
        else
            SettingsKey::Delete(L"adminGroup0");
    }
    static DWORD WINAPI Run(void *self)
    {
        StateWriter &w = *static_cast<StateWriter *>(self);
        for (int i = 0; !w.stop && i < 100000; ++i) {
            w.Write(i % 2 == 0);
            InterlockedIncrement(&w.writes);
            Sleep(i % 4);
        }
        return 0;
    }
};

TEST_F(SettingsChangeTest, LogonsDecideByOneStateWhileTheSettingsAreRewritten)
{
    for (const bool deleteFirst : {false, true}) {
        for (const size_t threadCount : {size_t(1), size_t(8)}) {
            const std::string what = std::string(deleteFirst ? "deleted and written again" : "written over") +
                                     ", " + std::to_string(threadCount) + " thread(s)";
            SettingsKey::ConfigureExampleOrg(LdapPort());
            StateWriter writer;
            writer.deleteFirst = deleteFirst;
            writer.Write(true);
            SlapdLog log;
            log.Mark();
            HANDLE writing = CreateThread(nullptr, 0, StateWriter::Run, &writer, 0, nullptr);
            const LogonTally tally = LogonsFromThreads(plugin, L"dave", L"dave-pw", threadCount, 5000);
            InterlockedExchange(&writer.stop, 1);
            WaitForSingleObject(writing, 30000);
            CloseHandle(writing);

            std::printf("%s: %d logons during %ld writes\n", what.c_str(), tally.logons,
                        static_cast<long>(writer.writes));
            EXPECT_GT(tally.logons, 20) << what << ": the logons ran";
            EXPECT_GT(writer.writes, 100) << what << ": the settings were rewritten throughout";
            EXPECT_EQ(tally.allowed, 0) << what << ": allowed by a mix of two states";
            EXPECT_EQ(tally.connectionErrors, 0) << what;
            EXPECT_EQ(tally.otherChanges, 0) << what;
            EXPECT_EQ(log.Matching("BIND dn=\"uid=dave,ou=people,dc=example,dc=org\" method=128").size(), 0u)
                << what << ": no state ever sent his password";
        }
    }
    // The test sees a grant where there is one: B's base_dn with A's list, as one state.
    SettingsKey::SetText(L"base_dn", L"ou=groups,dc=example,dc=org");
    SettingsKey::SetText(L"adminGroup0", kNetadmins);
    const LogonOutcome got = RunLogon(plugin, L"dave", L"dave-pw");
    EXPECT_EQ(got.result, 1);
    EXPECT_TRUE(got.adminSet);
}

TEST_F(SettingsChangeTest, AValueStoredAsATypeItsSettingIsNotDecidesNothing)
{
    const DWORD number = 389;
    const std::vector<BYTE> dword(reinterpret_cast<const BYTE *>(&number), reinterpret_cast<const BYTE *>(&number) + 4);
    auto text = [](const std::wstring &units) {
        const BYTE *data = reinterpret_cast<const BYTE *>(units.c_str());
        return std::vector<BYTE>(data, data + (units.size() + 1) * sizeof(WCHAR));
    };
    const struct {
        const char *what;
        const wchar_t *name;
        DWORD type;
        std::vector<BYTE> stored;
        const wchar_t *errorText; // the connection error where no session may be opened
    } cases[] = {
        {"port as a REG_DWORD", L"port", REG_DWORD, dword, kConnectionError},
        {"server as REG_BINARY", L"server", REG_BINARY, text(L"127.0.0.1"), kConnectionError},
        {"tls as REG_MULTI_SZ", L"tls", REG_MULTI_SZ, text(std::wstring(L"starttls\0", 9)), kConnectionError},
        {"timeout as text", L"timeout", REG_SZ, text(L"5"), kConnectionError},
        {"schema as a REG_DWORD", L"schema", REG_DWORD, dword, kConnectionError},
        {"nesting as text", L"nesting", REG_SZ, text(L"3"), kConnectionError},
        {"bind_dn as REG_BINARY", L"bind_dn", REG_BINARY, text(L"cn=reader,dc=example,dc=org"), kConnectionError},
        {"base_dn as REG_BINARY", L"base_dn", REG_BINARY, text(L"ou=groups,dc=example,dc=org"), L""},
        {"user_attribute as REG_MULTI_SZ", L"user_attribute", REG_MULTI_SZ, text(std::wstring(L"uid\0", 4)), L""},
        {"a list entry as REG_BINARY", L"adminGroup0", REG_BINARY, text(L"cn=admins,ou=groups,dc=example,dc=org"),
         L""},
    };
    for (const auto &c : cases) {
        SettingsKey::ConfigureExampleOrg(LdapPort());
        SettingsKey::ListAdminsAndStaff();
        SettingsKey::SetBytes(c.name, c.stored, c.type);
        const LogonOutcome got = RunLogon(plugin, L"alice", L"alice-pw");
        EXPECT_EQ(got.result, 0) << c.what;
        EXPECT_FALSE(got.adminSet) << c.what;
        EXPECT_EQ(got.errorText, c.errorText) << c.what;
    }
    // The same values stored as their settings are: alice logs on.
    SettingsKey::ConfigureExampleOrg(LdapPort());
    SettingsKey::ListAdminsAndStaff();
    EXPECT_EQ(RunLogon(plugin, L"alice", L"alice-pw").result, 1);
}

} // namespace
