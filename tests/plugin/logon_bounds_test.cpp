// What a server that stays silent can cost the host: a logon ends within (servers + 3) x timeout
// whatever it meets, and the opening threads that logons leave behind stay few and all end once
// the server lets go. The real DLL, with the tests' scripted server and a listener that never
// accepts.
#include "scripted_ldap_server.h" // winsock2.h before windows.h
#include "scripted_alice.h"
#include "corvane_plugin.h"
#include "process_counters.h"
#include "settings_key.h"
#include "test_env.h"

#include <gtest/gtest.h>

namespace {

const std::wstring kConnectionError = L"Error connecting to server";

// A port whose listener never accepts: the kernel completes each connection and keeps what the
// client sends (the StartTLS request), and nothing ever answers. Closing the listener resets
// every connection still queued on it.
class NeverAccepting {
public:
    explicit NeverAccepting(int port)
    {
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
        listener_ = ListenOnLoopback(port, SOMAXCONN);
    }
    ~NeverAccepting()
    {
        Close();
        WSACleanup();
    }
    bool Listening() const { return listener_ != INVALID_SOCKET; }
    void Close()
    {
        if (listener_ != INVALID_SOCKET)
            closesocket(listener_);
        listener_ = INVALID_SOCKET;
    }

private:
    SOCKET listener_ = INVALID_SOCKET;
};

class LogonBoundsTest : public ::testing::Test {
protected:
    void TearDown() override { SettingsKey::Remove(); }
};

TEST_F(LogonBoundsTest, OpeningsLeftBehindStayFewAndAllEndOnceTheServerLetsGo)
{
    SettingsKey::ConfigureExampleOrg(ClosedPort());
    SettingsKey::ListAdminsAndStaff();
    SettingsKey::SetText(L"tls", L"starttls");
    SettingsKey::SetNumber(L"timeout", 1);
    {
        CorvanePlugin plugin;
        ASSERT_TRUE(plugin.UserLogin);
        // A refused connection first, so that what the client starts once for the process is
        // there before the count.
        EXPECT_EQ(RunLogon(plugin, L"alice", L"alice-pw").errorText, kConnectionError);
        ASSERT_TRUE(plugin.ReloadOnceUnloaded(10000)) << "nothing left behind by a refused connection";
        const long before = ThreadCount();
        ASSERT_GT(before, 0);

        NeverAccepting silent(RelayPort());
        ASSERT_TRUE(silent.Listening());
        SettingsKey::SetText(L"port", std::to_wstring(RelayPort()));
        DWORD quick = 0;
        for (int i = 0; i < 12; ++i) {
            const DWORD start = GetTickCount();
            const LogonOutcome got = RunLogon(plugin, L"alice", L"alice-pw");
            const DWORD ms = GetTickCount() - start;
            EXPECT_EQ(got.result, 0) << "logon " << i;
            EXPECT_EQ(got.errorText, kConnectionError) << "logon " << i << ": as a silent server";
            EXPECT_LT(ms, 3500u) << "logon " << i;
            quick += ms < 500;
        }
        const long after = ThreadCount();
        std::printf("threads: %ld before, %ld after 12 logons\n", before, after);
        EXPECT_LE(after, before + 4) << "at most four openings left behind";
        EXPECT_GE(quick, 8u) << "with four left behind, the others fail at once";

        silent.Close(); // the queued connections are reset: their StartTLS fails
    } // the host lets go of the DLL; each thread left behind holds a reference of its own
    EXPECT_TRUE(AwaitCorvaneUnloaded(30000)) << "every thread left behind ended, and the DLL unloaded";

    // Loaded again, with the threads gone, it opens sessions as before.
    SettingsKey::ConfigureExampleOrg(LdapPort());
    SettingsKey::ListAdminsAndStaff();
    CorvanePlugin again;
    EXPECT_EQ(RunLogon(again, L"alice", L"alice-pw").result, 1);
}

// Each answer comes just inside the limit, and the settings change during the first read, so
// that the searches run twice: without a bound on the whole, the logon would take about twice
// 3 x 1.7 s. One server and a limit of 2 s bound it to (1 + 3) x 2 s.
TEST_F(LogonBoundsTest, ALogonEndsWithinServersPlusThreeTimesTheLimitRestartIncluded)
{
    constexpr DWORD kLimitSeconds = 2;
    constexpr DWORD kBoundMs = (1 + 3) * kLimitSeconds * 1000;
    SettingsKey::ConfigureExampleOrg(Relay2Port());
    SettingsKey::ListAdminsAndStaff();
    SettingsKey::SetNumber(L"timeout", kLimitSeconds);
    ScriptedLdapServer server(Relay2Port());
    ASSERT_TRUE(server.Listening());
    ScriptAlice(server);
    for (int connection = 1; connection <= 2; ++connection)
        for (int request = 2; request <= 4; ++request)
            server.BeforeAnswering(connection, request, [connection, request] {
                if (connection == 1 && request == 4)
                    SettingsKey::SetText(L"comment", L"refreshed");
                Sleep(1700);
            });
    CorvanePlugin plugin;
    const DWORD start = GetTickCount();
    const LogonOutcome got = RunLogon(plugin, L"alice", L"alice-pw");
    const DWORD ms = GetTickCount() - start;
    EXPECT_EQ(got.result, 0) << "past its bound";
    EXPECT_EQ(got.errorText, L"") << "a logon past its bound is no connection failure";
    EXPECT_EQ(server.ConnectionsSeen(), 2) << "the searches ran again on the new settings";
    EXPECT_GE(ms, kBoundMs - 500) << "every wait before the bound was the limit's";
    EXPECT_LT(ms, kBoundMs + 1500) << "and the last was cut to what was left";
}

} // namespace
