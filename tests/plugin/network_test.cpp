// Corvane on a network that misbehaves: servers that stall, a replicated pair of servers to fail
// over between, and TLS. The real DLL against real slapd servers and the tests' relay.
#include "ldap_relay.h" // winsock2.h before windows.h
#include "corvane_plugin.h"
#include "settings_key.h"
#include "slapd_log.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

const char kConnectionError[] = "Error connecting to server";
// The tests' time limit, what a bounded wait may take beyond it (the client's own round trips
// under Wine, on a loaded machine of two cores), and how much sooner it may seem to end
// (GetTickCount's steps, timers that round).
constexpr DWORD kLimitSeconds = 2;
constexpr DWORD kLimitMs = 1000 * kLimitSeconds;
constexpr DWORD kMarginMs = 2500;
constexpr DWORD kEarlyMs = 500;
constexpr DWORD kFullWaitMs = kLimitMs - kEarlyMs; // the least that a wait for the limit takes

std::wstring Host(int port) { return L"127.0.0.1:" + std::to_wstring(port); }

// The main directory's settings, with `server` as given and no `port`.
void ConfigureServers(const std::wstring &servers)
{
    SettingsKey::ConfigureExampleOrg(0);
    SettingsKey::Delete(L"port");
    SettingsKey::SetText(L"server", servers);
    SettingsKey::ListAdminsAndStaff();
}

struct Timed {
    LogonOutcome outcome;
    DWORD ms;
};

Timed TimedLogon(CorvanePlugin &plugin, const wchar_t *user, const wchar_t *password)
{
    const DWORD start = GetTickCount();
    Timed t{RunLogon(plugin, user, password), 0};
    t.ms = GetTickCount() - start;
    return t;
}

std::string Narrow(const std::wstring &text) { return std::string(text.begin(), text.end()); }

// A host holds at most four openings left behind by logons that stopped waiting, and then opens
// no more. Most of them end once their server drops the connection, and the cases below wait for
// that (until the DLL, which each of them holds, unloads). Under Wine some end much later or never:
// a connection whose SYN is dropped blocks for over two minutes, and a TLS handshake (LDAPS, or
// after StartTLS) whose server fell silent never returns, even once the connection drops. Those
// cases come last, so that no more than four are ever left behind at once.
constexpr DWORD kLeftBehindEndMs = 30000;

class NetworkTest : public ::testing::Test {
protected:
    void TearDown() override { SettingsKey::Remove(); }
    CorvanePlugin plugin;
};

TEST_F(NetworkTest, AServerThatStallsAtAnyRequestEndsTheLogonWithinTheLimit)
{
    // alice's logon: 1 anonymous bind, 2 user search, 3 group search, 4 membership search,
    // 5 her bind. The relay stops answering at request n and drops the connection only after
    // 6 s; the limit is 2 s.
    const struct {
        int stallAt;
        const char *errorText;
    } cases[] = {{1, kConnectionError}, {2, ""}, {3, ""}, {4, ""}, {5, ""}};
    for (const auto &c : cases) {
        SettingsKey::ConfigureExampleOrg(RelayPort());
        SettingsKey::ListAdminsAndStaff();
        SettingsKey::SetNumber(L"timeout", kLimitSeconds);
        LdapRelay relay = LdapRelay::Stalling(RelayPort(), LdapPort(), c.stallAt, 6000);
        ASSERT_TRUE(relay.Listening());
        const Timed t = TimedLogon(plugin, L"alice", L"alice-pw");
        EXPECT_EQ(t.outcome.result, 0) << "stalled at request " << c.stallAt;
        EXPECT_FALSE(t.outcome.adminSet) << "stalled at request " << c.stallAt;
        EXPECT_EQ(Narrow(t.outcome.errorText), c.errorText) << "stalled at request " << c.stallAt;
        EXPECT_EQ(t.outcome.otherChanges, "");
        EXPECT_GE(t.ms, kFullWaitMs) << "it waited for the limit, at request " << c.stallAt;
        EXPECT_LT(t.ms, kLimitMs + kMarginMs) << "and no longer, at request " << c.stallAt;
        EXPECT_GE(relay.RequestsSeen(), c.stallAt) << "the stall struck where it was set";
        Sleep(300); // what the client would still send after giving up
        EXPECT_EQ(relay.AskedAfterStall(), 0) << "nothing more asked on the session, at request " << c.stallAt;
    }
}

TEST_F(NetworkTest, WithoutATimeoutSettingASilentServerIsGivenUpAfter15Seconds)
{
    SettingsKey::ConfigureExampleOrg(RelayPort());
    SettingsKey::ListAdminsAndStaff();
    LdapRelay relay = LdapRelay::Stalling(RelayPort(), LdapPort(), 2, 19000);
    ASSERT_TRUE(relay.Listening());
    const Timed t = TimedLogon(plugin, L"alice", L"alice-pw");
    EXPECT_EQ(t.outcome.result, 0);
    EXPECT_EQ(t.outcome.errorText, L"") << "the session was open when the server fell silent";
    EXPECT_GE(t.ms, 15000u - kEarlyMs);
    EXPECT_LT(t.ms, 15000u + kMarginMs);
}

// A port whose listener never accepts and whose queue is full: the kernel drops every further
// SYN, as a host behind a firewall that drops does. Under Wine the client's connect then blocks
// inside the first bind, for over two minutes.
class SynDroppingPort {
public:
    explicit SynDroppingPort(int port)
    {
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<u_short>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(listener_, 0) != 0)
            return;
        // Fill the queue: the first connections complete, the next would wait for their SYN.
        for (int i = 0; i < 4; ++i) {
            SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
            u_long nonBlocking = 1;
            ioctlsocket(s, FIONBIO, &nonBlocking);
            connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address);
            fillers_.push_back(s);
        }
        // The proof that the queue is full: one more connection does not complete.
        SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        u_long nonBlocking = 1;
        ioctlsocket(probe, FIONBIO, &nonBlocking);
        connect(probe, reinterpret_cast<sockaddr *>(&address), sizeof address);
        fillers_.push_back(probe);
        fd_set writable;
        FD_ZERO(&writable);
        FD_SET(probe, &writable);
        timeval wait{0, 500000};
        ready_ = select(0, nullptr, &writable, nullptr, &wait) == 0;
    }
    ~SynDroppingPort()
    {
        for (SOCKET s : fillers_)
            closesocket(s);
        if (listener_ != INVALID_SOCKET)
            closesocket(listener_);
    }
    bool Listening() const { return ready_; }

private:
    SOCKET listener_ = INVALID_SOCKET;
    std::vector<SOCKET> fillers_;
    bool ready_ = false;
};

// Servers that never finish opening a session, each in its own way: the time limit bounds them
// all, and a second server serves the logon after the first.
template <typename Server> std::shared_ptr<void> Started(Server *server)
{
    std::shared_ptr<Server> owner(server);
    return owner->Listening() ? owner : nullptr;
}

struct OpeningCase {
    const char *what;
    const wchar_t *tls;
    int workingPort;
    std::wstring silent;
    std::function<std::shared_ptr<void>()> start; // the server, listening; none when it cannot be made
    DWORD atLeastMs; // 0: a server that closes at once leaves nothing to wait for
};

// The case alone and before a working server (`variants`: whether with the second, in order),
// each of which leaves one opening behind; `waitForLeftBehind`: first until those the case
// before left have ended.
void ExpectOpeningBoundedAndFailover(CorvanePlugin &plugin, const OpeningCase &c, bool waitForLeftBehind,
                                     std::initializer_list<bool> variants = {false, true})
{
    if (waitForLeftBehind) {
        ASSERT_TRUE(plugin.ReloadOnceUnloaded(kLeftBehindEndMs)) << c.what << ": what the case before left ended";
    }
    for (const bool withSecond : variants) {
        const std::shared_ptr<void> server = c.start();
        ASSERT_TRUE(server) << c.what;
        ConfigureServers(withSecond ? c.silent + L" " + Host(c.workingPort) : c.silent);
        SettingsKey::SetNumber(L"timeout", kLimitSeconds);
        if (c.tls)
            SettingsKey::SetText(L"tls", c.tls);
        const Timed t = TimedLogon(plugin, L"alice", L"alice-pw");
        const std::string what = std::string(c.what) + (withSecond ? ", then a working server" : ", alone");
        EXPECT_EQ(t.outcome.result, withSecond ? 1 : 0) << what;
        EXPECT_EQ(t.outcome.adminSet, withSecond) << what;
        EXPECT_EQ(Narrow(t.outcome.errorText), withSecond ? "" : kConnectionError) << what;
        EXPECT_GE(t.ms, c.atLeastMs) << what;
        EXPECT_LT(t.ms, kLimitMs + kMarginMs) << what;
    }
}

TEST_F(NetworkTest, EveryWayOfOpeningEndsWithinTheLimitAndFailsOver)
{
    const std::wstring relay = Host(RelayPort());
    const OpeningCase cases[] = {
        {"StartTLS never answered", L"starttls", TlsPort(), relay,
         [] { return Started(new LdapRelay(LdapRelay::Stalling(RelayPort(), TlsPort(), 1, 8000))); }, kFullWaitMs},
        {"StartTLS to a server that closes at once", L"starttls", TlsPort(), relay,
         [] { return Started(new LdapRelay(RelayPort(), TlsPort(), 1)); }, 0},
        {"a clear-text server silent from the anonymous bind", nullptr, LdapPort(), relay,
         [] { return Started(new LdapRelay(LdapRelay::Stalling(RelayPort(), LdapPort(), 1, 8000))); }, kFullWaitMs},
        {"a host that drops the connection's SYN", nullptr, LdapPort(), Host(DropPort()),
         [] { return Started(new SynDroppingPort(DropPort())); }, kFullWaitMs},
    };
    for (const OpeningCase &c : cases)
        ExpectOpeningBoundedAndFailover(plugin, c, true);
}

TEST_F(NetworkTest, AStartTlsNeverAnsweredEndsWithinALimitOfFiveSeconds)
{
    // The limit bounds the whole opening, StartTLS included, not each step of it: with the
    // margin above a longer limit, a wait of twice the limit would show. The server stays
    // silent for longer than that.
    constexpr DWORD kFiveSecondsMs = 5000;
    LdapRelay relay = LdapRelay::Stalling(RelayPort(), TlsPort(), 1, 12000);
    ASSERT_TRUE(relay.Listening());
    ConfigureServers(Host(RelayPort()));
    SettingsKey::SetText(L"tls", L"starttls");
    SettingsKey::SetNumber(L"timeout", kFiveSecondsMs / 1000);
    const Timed t = TimedLogon(plugin, L"alice", L"alice-pw");
    EXPECT_EQ(t.outcome.result, 0);
    EXPECT_EQ(Narrow(t.outcome.errorText), kConnectionError);
    EXPECT_EQ(relay.RequestsSeen(), 1) << "the StartTLS request, and nothing after it";
    EXPECT_GE(t.ms, kFiveSecondsMs - kEarlyMs);
    EXPECT_LT(t.ms, kFiveSecondsMs + kMarginMs);
}

TEST_F(NetworkTest, LdapsWithoutAPortConnectsTo636)
{
    LdapRelay relay = LdapRelay::BytesOnly(636, LdapsPort());
    if (!relay.Listening())
        GTEST_SKIP() << "port 636 is taken or needs privileges here";
    SettingsKey::ConfigureExampleOrg(0);
    SettingsKey::Delete(L"port");
    SettingsKey::ListAdminsAndStaff();
    SettingsKey::SetText(L"tls", L"ldaps");
    const LogonOutcome got = RunLogon(plugin, L"alice", L"alice-pw");
    EXPECT_EQ(got.result, 1);
    EXPECT_TRUE(got.adminSet);
    EXPECT_EQ(relay.ConnectionsSeen(), 1) << "the logon went through port 636";
}

TEST_F(NetworkTest, AServerThatStallsHalfwayThroughAnAnswerEndsTheLogonWithinTheLimit)
{
    // dave's logon: 2 the user search, 4 the membership search, which finds two groups. The
    // relay lets the request and the first entry of its answer through, then nothing more: what
    // came before the limit struck decides nothing.
    for (const int stallAt : {2, 4}) {
        SettingsKey::ConfigureExampleOrg(RelayPort());
        SettingsKey::ListAdminsStaffAndDevelopers();
        SettingsKey::SetNumber(L"timeout", kLimitSeconds);
        LdapRelay relay = LdapRelay::StallingMidAnswer(RelayPort(), LdapPort(), stallAt, 6000);
        ASSERT_TRUE(relay.Listening());
        const Timed t = TimedLogon(plugin, L"dave", L"dave-pw");
        EXPECT_EQ(t.outcome.result, 0) << "stalled in the answer to request " << stallAt;
        EXPECT_FALSE(t.outcome.adminSet) << "stalled in the answer to request " << stallAt;
        EXPECT_EQ(t.outcome.errorText, L"") << "stalled in the answer to request " << stallAt;
        EXPECT_EQ(t.outcome.otherChanges, "");
        EXPECT_GE(t.ms, kFullWaitMs) << "it waited for the limit, at request " << stallAt;
        EXPECT_LT(t.ms, kLimitMs + kMarginMs) << "and no longer, at request " << stallAt;
        EXPECT_EQ(relay.RequestsSeen(), stallAt) << "the logon went no further";
    }
}

TEST_F(NetworkTest, WithoutALimitTheLogonWaitsAsLongAsTheServerStalls)
{
    SettingsKey::ConfigureExampleOrg(RelayPort());
    SettingsKey::ListAdminsAndStaff();
    SettingsKey::SetNumber(L"timeout", 0);
    LdapRelay relay = LdapRelay::Stalling(RelayPort(), LdapPort(), 2, 4000);
    ASSERT_TRUE(relay.Listening());
    const Timed t = TimedLogon(plugin, L"alice", L"alice-pw");
    EXPECT_EQ(t.outcome.result, 0);
    EXPECT_EQ(t.outcome.errorText, L"") << "the session was open when the server stalled";
    EXPECT_GE(t.ms, 4000u - kEarlyMs) << "it waited until the connection dropped, 4 s later";
    EXPECT_LT(t.ms, 4000u + kMarginMs);

    SettingsKey::SetNumber(L"timeout", 0);
    SettingsKey::SetText(L"port", std::to_wstring(LdapPort()));
    EXPECT_EQ(RunLogon(plugin, L"alice", L"alice-pw").result, 1) << "no limit and a server that answers";
}

TEST_F(NetworkTest, ATimeoutCorvaneCannotReadRefusesBeforeAnyRequest)
{
    SlapdLog log;
    const struct {
        const char *what;
        void (*store)();
    } cases[] = {
        {"a timeout stored as text", [] { SettingsKey::SetText(L"timeout", L"5"); }},
        {"a timeout of eight bytes", [] { SettingsKey::SetBytes(L"timeout", {5, 0, 0, 0, 0, 0, 0, 0}, REG_QWORD); }},
        {"a timeout of more than a day", [] { SettingsKey::SetNumber(L"timeout", 86401); }},
        {"a timeout that a signed number would read as negative", [] { SettingsKey::SetNumber(L"timeout", 0x80000000); }},
        {"a timeout of 0xFFFFFFFF", [] { SettingsKey::SetNumber(L"timeout", 0xFFFFFFFF); }},
        {"an unknown tls value", [] { SettingsKey::SetText(L"tls", L"ssl"); }},
    };
    for (const auto &c : cases) {
        SettingsKey::ConfigureExampleOrg(LdapPort());
        SettingsKey::ListAdminsAndStaff();
        c.store();
        log.Mark();
        const LogonOutcome got = RunLogon(plugin, L"alice", L"alice-pw");
        EXPECT_EQ(got.result, 0) << c.what;
        EXPECT_EQ(Narrow(got.errorText), kConnectionError) << c.what;
        EXPECT_EQ(log.Matching(" BIND ").size(), 0u) << c.what << ": no bind of any kind";
    }
}

TEST_F(NetworkTest, TheFirstServerThatAnswersServesTheLogon)
{
    LdapRelay silent = LdapRelay::Stalling(RelayPort(), LdapPort(), 1, 6000);
    ASSERT_TRUE(silent.Listening());
    const struct {
        const char *what;
        std::wstring servers;
        const char *errorText;
        int result;
        DWORD atLeastMs;
    } cases[] = {
        {"the provider alone", Host(ProviderPort()), "", 1, 0},
        {"the consumer alone", Host(ConsumerPort()), "", 1, 0},
        {"both", Host(ProviderPort()) + L" " + Host(ConsumerPort()), "", 1, 0},
        {"a refused server first", Host(ClosedPort()) + L" " + Host(ConsumerPort()), "", 1, 0},
        {"a tab between the servers", Host(ClosedPort()) + L"\t" + Host(ConsumerPort()), "", 1, 0},
        {"a silent server first", Host(RelayPort()) + L"  " + Host(ProviderPort()), "", 1, kFullWaitMs},
        {"every server down", Host(ClosedPort()) + L"\t" + Host(RelayPort()), kConnectionError, 0, kFullWaitMs},
    };
    for (const auto &c : cases) {
        ConfigureServers(c.servers);
        SettingsKey::SetNumber(L"timeout", kLimitSeconds);
        const Timed t = TimedLogon(plugin, L"alice", L"alice-pw");
        EXPECT_EQ(t.outcome.result, c.result) << c.what << ", after " << t.ms << " ms";
        EXPECT_EQ(t.outcome.adminSet, c.result == 1) << c.what;
        EXPECT_EQ(Narrow(t.outcome.errorText), c.errorText) << c.what;
        EXPECT_GE(t.ms, c.atLeastMs) << c.what;
        EXPECT_LT(t.ms, kLimitMs + kMarginMs) << c.what;
        // The same decisions through either server of the pair.
        if (c.result == 1) {
            EXPECT_EQ(RunLogon(plugin, L"bob", L"bob-pw").result, 1) << c.what;
            EXPECT_EQ(RunLogon(plugin, L"carol", L"carol-pw").result, 0) << c.what;
            EXPECT_EQ(RunLogon(plugin, L"alice", L"wrong").result, 0) << c.what;
        }
    }
}

// Run by network_test.sh after it stopped the provider.
TEST_F(NetworkTest, ProviderStoppedTheConsumerDecides)
{
    if (!getenv("CORVANE_PROVIDER_STOPPED"))
        GTEST_SKIP() << "network_test.sh runs this once the provider is stopped";
    ConfigureServers(Host(ProviderPort()) + L" " + Host(ConsumerPort()));
    const LogonOutcome got = RunLogon(plugin, L"alice", L"alice-pw");
    EXPECT_EQ(got.result, 1);
    EXPECT_TRUE(got.adminSet);
    EXPECT_EQ(RunLogon(plugin, L"bob", L"bob-pw").result, 1);
    ConfigureServers(Host(ProviderPort()));
    EXPECT_EQ(Narrow(RunLogon(plugin, L"alice", L"alice-pw").errorText), kConnectionError);
}

TEST_F(NetworkTest, TlsIsSpokenOrTheLogonRefused)
{
    // The TLS server refuses everything below a strength of 128. Wine's client accepts any
    // certificate, so these cases show the transport, not a certificate check.
    SlapdLog tlsLog("CORVANE_TLS_LOG");
    SlapdLog plainLog;
    const struct {
        const char *what;
        const wchar_t *tls; // nullptr: not set
        int port;
        int alice, bob;
        const char *errorText;
    } cases[] = {
        {"StartTLS", L"starttls", TlsPort(), 1, 1, ""},
        {"LDAPS", L"ldaps", LdapsPort(), 1, 1, ""},
        {"LDAPS, the value in capitals", L"LDAPS", LdapsPort(), 1, 1, ""},
        {"clear text to the TLS server", nullptr, TlsPort(), 0, 0, ""},
    };
    for (const auto &c : cases) {
        SettingsKey::ConfigureExampleOrg(c.port);
        SettingsKey::ListAdminsAndStaff();
        if (c.tls)
            SettingsKey::SetText(L"tls", c.tls);
        tlsLog.Mark();
        const LogonOutcome alice = RunLogon(plugin, L"alice", L"alice-pw");
        EXPECT_EQ(alice.result, c.alice) << c.what;
        EXPECT_EQ(alice.adminSet, c.alice == 1) << c.what;
        EXPECT_EQ(Narrow(alice.errorText), c.errorText) << c.what;
        EXPECT_EQ(RunLogon(plugin, L"bob", L"bob-pw").result, c.bob) << c.what;
        if (c.alice == 1) {
            EXPECT_GE(tlsLog.Matching(" TLS established ").size(), 2u) << c.what;
            // slapd writes the strength of the connection on each bind: 128 or more.
            const auto binds = tlsLog.Matching("BIND dn=\"uid=alice,ou=people,dc=example,dc=org\" mech=SIMPLE");
            ASSERT_EQ(binds.size(), 1u) << c.what;
            const size_t at = binds[0].rfind(" ssf=");
            ASSERT_NE(at, std::string::npos) << binds[0];
            EXPECT_GE(atoi(binds[0].c_str() + at + 5), 128) << binds[0];
        }
    }

    // StartTLS to a server without TLS: refused before any bind.
    SettingsKey::ConfigureExampleOrg(LdapPort());
    SettingsKey::ListAdminsAndStaff();
    SettingsKey::SetText(L"tls", L"starttls");
    plainLog.Mark();
    const LogonOutcome got = RunLogon(plugin, L"alice", L"alice-pw");
    EXPECT_EQ(got.result, 0);
    EXPECT_EQ(Narrow(got.errorText), kConnectionError);
    EXPECT_TRUE(plainLog.WaitFor("EXT oid=1.3.6.1.4.1.1466.20037")) << "StartTLS was asked";
    EXPECT_EQ(plainLog.Matching(" BIND ").size(), 0u) << "and no bind followed, not even an anonymous one";
}

// Last of all: the openings these leave behind stay until the process ends under Wine (above);
// Windows' client fails the handshake when the connection drops. Four in all, the most a host
// leaves behind: the failover to a working server, which needs one more opening, comes before
// the fourth.
TEST_F(NetworkTest, AHandshakeThatNeverComesEndsWithinTheLimitAndFailsOver)
{
    const std::wstring relay = Host(RelayPort());
    ExpectOpeningBoundedAndFailover(
        plugin,
        {"StartTLS answered, then silence instead of a handshake", L"starttls", TlsPort(), relay,
         [] { return Started(new LdapRelay(LdapRelay::StallingMidAnswer(RelayPort(), TlsPort(), 1, 8000))); },
         kFullWaitMs},
        false);
    ExpectOpeningBoundedAndFailover(
        plugin,
        {"an LDAPS port that accepts and says nothing", L"ldaps", LdapsPort(), relay,
         [] { return Started(new LdapRelay(LdapRelay::Stalling(RelayPort(), LdapsPort(), 1, 8000))); }, kFullWaitMs},
        false, {true, false});
}

} // namespace
