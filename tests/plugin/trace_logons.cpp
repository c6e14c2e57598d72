// Full logons of every kind, allowed, refused and failing, for relay_trace_test.sh to run under
// Wine's relay trace: it checks that everything Corvane obtained was released, and in what order.
#include "ldap_relay.h" // winsock2.h before windows.h
#include "scripted_ldap_server.h"
#include "admin_tool.h"
#include "corvane_plugin.h"
#include "offline_store.h"
#include "offline_store_access.h"
#include "settings_key.h"
#include "slapd_log.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace LdapReply;

sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A server that does answer a session's opening, but only after the logon has stopped waiting:
// a connection's bytes wait `delayMs` before any reach the target, then everything passes both
// ways as it is (TLS included) until either side closes.
class LateForwarder {
public:
    LateForwarder(int listenPort, int targetPort, DWORD delayMs)
        : targetPort_(targetPort), delayMs_(delayMs), listener_(listenPort, ServeOne, this)
    {
    }
    // The listener waits for the connection being served to end, so that the late session's
    // unbind comes before what follows.
    ~LateForwarder() = default;
    LateForwarder(const LateForwarder &) = delete;
    LateForwarder &operator=(const LateForwarder &) = delete;

    bool Listening() const { return listener_.Listening(); }

private:
    static void ServeOne(void *self, SOCKET client) { static_cast<LateForwarder *>(self)->Serve(client); }

    void Serve(SOCKET client)
    {
        Sleep(delayMs_);
        SOCKET server = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        const sockaddr_in target = Loopback(targetPort_);
        bool open = server != INVALID_SOCKET &&
                    connect(server, reinterpret_cast<const sockaddr *>(&target), sizeof target) == 0;
        // Bounded: 10 s of silence ends the connection too.
        for (int idle = 0; open && idle < 100;) {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(client, &readable);
            FD_SET(server, &readable);
            timeval tick{0, 100000};
            if (select(0, &readable, nullptr, nullptr, &tick) <= 0) {
                ++idle;
                continue;
            }
            idle = 0;
            char buffer[16384];
            for (SOCKET from : {client, server}) {
                if (!open || !FD_ISSET(from, &readable))
                    continue;
                const int got = recv(from, buffer, sizeof buffer, 0);
                open = got > 0 && SendAll(from == client ? server : client, buffer, static_cast<size_t>(got));
            }
        }
        if (server != INVALID_SOCKET)
            closesocket(server);
        closesocket(client);
    }

    int targetPort_;
    DWORD delayMs_;
    LoopbackListener listener_; // last: its thread is stopped before the rest goes
};

void MainDirectory()
{
    SettingsKey::ConfigureExampleOrg(LdapPort());
    SettingsKey::SetList(L"adminGroup",
                         {L"cn=admins,ou=groups,dc=example,dc=org", L"cn=netadmins,ou=groups,dc=example,dc=org"});
    SettingsKey::SetList(L"userGroup", {L"cn=staff,ou=groups,dc=example,dc=org"});
}

TEST(TracedLogons, EveryKindOfLogon)
{
    CorvanePlugin plugin;
    const struct {
        const wchar_t *user;
        const wchar_t *password;
        int result;
    } logons[] = {
        // twin: two entries answer to one name, which decides nothing.
        {L"alice", L"alice-pw", 1}, {L"alice", L"wrong", 0}, {L"alice", L"", 0},  {L"bob", L"bob-pw", 1},
        {L"dave", L"dave-pw", 1},   {L"carol", L"carol-pw", 0}, {L"ghost", L"x", 0}, {L"erin", L"erin-pw", 1},
        {L"twin", L"twin-one-pw", 0}, {L"ali*", L"alice-pw", 0},
    };
    MainDirectory();
    for (const auto &l : logons)
        EXPECT_EQ(RunLogon(plugin, l.user, l.password).result, l.result) << std::string(l.user, l.user + wcslen(l.user));
    // IsRequired's own read, without the value and with it.
    EXPECT_EQ(plugin.IsRequired(), 0);
    SettingsKey::SetNumber(L"required", 1);
    EXPECT_EQ(plugin.IsRequired(), 1);
    SettingsKey::Delete(L"required");
    EXPECT_EQ(RunLogon(plugin, std::wstring(1024, L'a'), L"pw").result, 0);
    EXPECT_EQ(RunLogon(plugin, std::wstring(400, L'*'), L"pw").result, 0);

    // The user's entry without the group attribute; the attribute missing from the settings.
    SettingsKey::SetText(L"groupAttribute", L"departmentNumber");
    EXPECT_EQ(RunLogon(plugin, L"bob", L"bob-pw").result, 1);
    SettingsKey::SetText(L"adminGroup0", L"cn=dept-d1,ou=groups,dc=example,dc=org");
    EXPECT_EQ(RunLogon(plugin, L"multi", L"multi-pw").result, 1);
    SettingsKey::Delete(L"groupAttribute");
    EXPECT_EQ(RunLogon(plugin, L"bob", L"bob-pw").result, 1);
    SettingsKey::Delete(L"filter");
    SettingsKey::Delete(L"user_attribute");
    EXPECT_EQ(RunLogon(plugin, L"bob", L"bob-pw").result, 0);

    // Names beyond the code page: the wide DN and password, a value that is not exact.
    MainDirectory();
    EXPECT_EQ(RunLogon(plugin, L"jon", L"jon-pw").result, 1);
    EXPECT_EQ(RunLogon(plugin, L"yuri", L"\u043f\u0430\u0440\u043e\u043b\u044c-\u4e16").result, 1);
    SettingsKey::SetText(L"groupAttribute", L"departmentNumber");
    EXPECT_EQ(RunLogon(plugin, L"tomas", L"tomas-pw").result, 0);
    EXPECT_EQ(RunLogon(plugin, L"zero", L"zero-pw").result, 0);

    // Referral objects as entries, then as search references from a server that drops controls.
    MainDirectory();
    SettingsKey::SetText(L"base_dn", L"ou=groups,dc=example,dc=net");
    SettingsKey::SetText(L"user_container", L"ou=people,dc=example,dc=net");
    SettingsKey::SetText(L"userGroup0", L"cn=netstaff,ou=groups,dc=example,dc=net");
    EXPECT_EQ(RunLogon(plugin, L"rita", L"rita-pw").result, 1);
    {
        LdapRelay relay(RelayPort(), LdapPort(), 1000, true);
        ASSERT_TRUE(relay.Listening());
        SettingsKey::SetText(L"port", std::to_wstring(RelayPort()));
        EXPECT_EQ(RunLogon(plugin, L"rita", L"rita-pw").result, 0);
    }

    // Without a time limit (waits with no timeout at all), with TLS both ways, with settings that
    // refuse before any request, and a server that stalls (the abandoned requests).
    MainDirectory();
    SettingsKey::SetNumber(L"timeout", 0);
    EXPECT_EQ(RunLogon(plugin, L"alice", L"alice-pw").result, 1);
    EXPECT_EQ(RunLogon(plugin, L"alice", L"wrong").result, 0);
    for (const auto &tls : {std::make_pair(L"starttls", TlsPort()), std::make_pair(L"ldaps", LdapsPort())}) {
        MainDirectory();
        SettingsKey::SetText(L"tls", tls.first);
        SettingsKey::SetText(L"port", std::to_wstring(tls.second));
        EXPECT_EQ(RunLogon(plugin, L"alice", L"alice-pw").result, 1);
    }
    MainDirectory();
    SettingsKey::SetText(L"tls", L"starttls");
    EXPECT_EQ(RunLogon(plugin, L"alice", L"alice-pw").errorText, L"Error connecting to server");
    SettingsKey::SetText(L"tls", L"bogus");
    EXPECT_EQ(RunLogon(plugin, L"alice", L"alice-pw").errorText, L"Error connecting to server");
    MainDirectory();
    SettingsKey::SetNumber(L"timeout", 1);
    SettingsKey::SetText(L"server", L"127.0.0.1:" + std::to_wstring(ClosedPort()) + L" 127.0.0.1:" +
                                        std::to_wstring(LdapPort()));
    EXPECT_EQ(RunLogon(plugin, L"alice", L"alice-pw").result, 1);
    SettingsKey::SetText(L"server", L"127.0.0.1");
    SettingsKey::SetText(L"port", std::to_wstring(RelayPort()));
    for (int stallAt : {1, 2, 5}) {
        LdapRelay relay = LdapRelay::Stalling(RelayPort(), LdapPort(), stallAt, 5000);
        ASSERT_TRUE(relay.Listening());
        EXPECT_EQ(RunLogon(plugin, L"alice", L"alice-pw").result, 0) << "stalled at " << stallAt;
    }

    // The settings change while the memberships are searched: once (the logon reads them again
    // and decides by the second read alone), then during each of its two reads (refused). The
    // first read's session is gone before the second read opens the key; the password is sent
    // at most once.
    for (int changes : {1, 2}) {
        MainDirectory();
        SettingsKey::SetNumber(L"timeout", 5);
        SettingsKey::SetText(L"port", std::to_wstring(RelayPort()));
        ScriptedLdapServer server(RelayPort());
        ASSERT_TRUE(server.Listening());
        server.Answer(2, {SearchEntry("uid=alice,ou=people,dc=example,dc=org",
                                      {{"gidNumber", {"5001"}}, {"uid", {"alice"}}}),
                          SearchDone(0)});
        server.Answer(3, {SearchEntry("cn=admins,ou=groups,dc=example,dc=org"), SearchDone(0)});
        server.Answer(4, {SearchEntry("cn=staff,ou=groups,dc=example,dc=org"), SearchDone(0)});
        for (int connection = 1; connection <= changes; ++connection)
            server.BeforeAnswering(connection, 4, [connection] {
                SettingsKey::SetText(L"comment", L"refresh " + std::to_wstring(connection));
            });
        const LogonOutcome got = RunLogon(plugin, L"alice", L"alice-pw");
        EXPECT_EQ(got.result, changes == 1 ? 1 : 0) << changes << " changes";
        EXPECT_EQ(got.errorText, L"") << changes << " changes";
        EXPECT_EQ(server.ConnectionsSeen(), 2) << changes << " changes: one session per read";
        EXPECT_EQ(server.UserBindsSeen(), changes == 1 ? 1u : 0u) << changes << " changes";
    }

    // The first server keeps StartTLS waiting past the limit: the logon stops waiting for its
    // opening thread and logs on through the next server, while the thread closes its session
    // on its own later, once when that server drops the connection, once when it answers after
    // all and the session it opened is no one's.
    MainDirectory();
    SettingsKey::SetNumber(L"timeout", 1);
    SettingsKey::SetText(L"tls", L"starttls");
    const std::wstring nextServer = L" 127.0.0.1:" + std::to_wstring(TlsPort());
    {
        LdapRelay relay = LdapRelay::Stalling(RelayPort(), TlsPort(), 1, 3000);
        ASSERT_TRUE(relay.Listening());
        SettingsKey::SetText(L"server", L"127.0.0.1:" + std::to_wstring(RelayPort()) + nextServer);
        EXPECT_EQ(RunLogon(plugin, L"alice", L"alice-pw").result, 1);
    }
    SlapdLog tlsLog("CORVANE_TLS_LOG");
    tlsLog.Mark();
    {
        LateForwarder late(Relay2Port(), TlsPort(), 2000);
        ASSERT_TRUE(late.Listening());
        SettingsKey::SetText(L"server", L"127.0.0.1:" + std::to_wstring(Relay2Port()) + nextServer);
        EXPECT_EQ(RunLogon(plugin, L"alice", L"alice-pw").result, 1);
    }
    // The trace shows that the late session's bind was answered, not its code: the server tells
    // that all three binds were accepted (the logon's session's, alice's and the late one).
    EXPECT_TRUE(tlsLog.WaitFor("RESULT tag=97 err=0 ", 3));
    EXPECT_EQ(tlsLog.Matching("RESULT tag=97 err=0 ").size(), 3u) << "the late session bound for no one";

    // A server that never answers StartTLS: four logons leave their openings behind, and the
    // fifth fails at once, without a thread. Only then does the server let go.
    ASSERT_TRUE(plugin.ReloadOnceUnloaded(30000)) << "the openings left behind so far ended";
    MainDirectory();
    SettingsKey::SetNumber(L"timeout", 1);
    SettingsKey::SetText(L"tls", L"starttls");
    SettingsKey::SetText(L"port", std::to_wstring(RelayPort()));
    {
        ScriptedLdapServer silent(RelayPort());
        ASSERT_TRUE(silent.Listening());
        silent.SilentFrom(1);
        for (int i = 1; i <= 5; ++i) {
            const DWORD start = GetTickCount();
            EXPECT_EQ(RunLogon(plugin, L"alice", L"alice-pw").result, 0) << "logon " << i;
            const DWORD ms = GetTickCount() - start;
            if (i < 5)
                EXPECT_GE(ms, 900u) << "logon " << i << " waited for its opening";
            else
                EXPECT_LT(ms, 700u) << "with four left behind, an opening fails at once";
        }
    }
    ASSERT_TRUE(plugin.ReloadOnceUnloaded(30000)) << "the four openings ended once the server let go";

    // The search account: its password decrypted, bound with, wiped and released.
    MainDirectory();
    SettingsKey::SetText(L"port", std::to_wstring(NoAnonPort()));
    SettingsKey::SetText(L"bind_dn", L"cn=directory-reader,dc=example,dc=org");
    SetEnvironmentVariableW(L"WINEDEBUG", L"-all"); // the tool's own calls are not traced
    ASSERT_EQ(RunAdmin(L"set-bind-password", "reader-pw\n").exitCode, 0u);
    SetEnvironmentVariableW(L"WINEDEBUG", nullptr);
    EXPECT_EQ(RunLogon(plugin, L"alice", L"alice-pw").result, 1);
    ASSERT_EQ(RunAdmin(L"set-bind-password", "wrong\n").exitCode, 0u);
    EXPECT_EQ(RunLogon(plugin, L"alice", L"alice-pw").errorText, L"Error connecting to server");

    // Searches that end with "size limit exceeded".
    MainDirectory();
    SettingsKey::SetText(L"base_dn", L"ou=groups,dc=example,dc=com");
    SettingsKey::SetText(L"user_container", L"ou=people,dc=example,dc=com");
    SettingsKey::SetText(L"adminGroup0", L"cn=first,ou=groups,dc=example,dc=com");
    EXPECT_EQ(RunLogon(plugin, L"lim", L"lim-pw").result, 1);

    // Groups that list member DNs and groups: levels, a cycle, a level asked in two searches, a
    // walk past the nesting; then the user's memberOf values on the 389 Directory Server.
    for (int port : {BisPort(), DirsrvPort()}) {
        SettingsKey::ConfigureMembersByDn(port);
        for (const wchar_t *user : {L"ben", L"hana", L"luke", L"mona"})
            EXPECT_EQ(RunLogon(plugin, user, (std::wstring(user) + L"-pw").c_str()).result, 1);
        EXPECT_EQ(RunLogon(plugin, L"ivan", L"ivan-pw").result, 0);
        if (port == BisPort()) {
            EXPECT_EQ(RunLogon(plugin, L"wendy", L"wendy-pw").result, 1);
        } else {
            SettingsKey::SetText(L"member_of", L"memberOf");
            EXPECT_EQ(RunLogon(plugin, L"ivan", L"ivan-pw").result, 1);
        }
    }

    // Active Directory: the primary group by SID, the chain, the domain's names.
    SettingsKey::ConfigureSambaDomain(L"ldaps");
    SettingsKey::SetText(L"user_container", L"DC=example,DC=com");
    SetEnvironmentVariableW(L"WINEDEBUG", L"-all");
    ASSERT_EQ(RunAdmin(L"set-bind-password", "reader-pw\n").exitCode, 0u);
    SetEnvironmentVariableW(L"WINEDEBUG", nullptr);
    EXPECT_EQ(RunLogon(plugin, L"EXAMPLE\\ben", L"ben-pw").result, 1);
    EXPECT_EQ(RunLogon(plugin, L"ivan@example.com", L"ivan-pw").result, 1);
    EXPECT_EQ(RunLogon(plugin, L"OTHER\\ben", L"ben-pw").result, 0);
    EXPECT_EQ(RunLogon(plugin, L"erin", L"erin-pw").result, 0);

    // Failing: no server, no anonymous bind, and the server going away at each request.
    for (int port : {ClosedPort(), NoAnonPort()}) {
        MainDirectory();
        SettingsKey::SetText(L"port", std::to_wstring(port));
        EXPECT_EQ(RunLogon(plugin, L"alice", L"alice-pw").errorText, L"Error connecting to server");
    }
    MainDirectory();
    SettingsKey::SetText(L"port", std::to_wstring(RelayPort()));
    for (int n = 1; n <= 6; ++n) {
        LdapRelay relay(RelayPort(), LdapPort(), n);
        ASSERT_TRUE(relay.Listening());
        EXPECT_EQ(RunLogon(plugin, L"dave", L"dave-pw").result, n == 6 ? 1 : 0) << "cut at " << n;
    }
    SettingsKey::Remove();
    EXPECT_EQ(plugin.IsRequired(), 0) << "no key at all";

    // Each opening thread holds a reference to the DLL until it ends: once the host has let go,
    // the DLL unloads after the last of them, and what they released is in the trace.
    FreeLibrary(plugin.module);
    plugin.module = nullptr;
    const DWORD start = GetTickCount();
    while (GetModuleHandleW(L"Corvane.dll") && GetTickCount() - start < 30000)
        Sleep(100);
    EXPECT_EQ(GetModuleHandleW(L"Corvane.dll"), nullptr) << "an opening thread never ended";
}

// The store's lock, held by a thread of the test's own while the object lives: the thread that
// runs the logons would take a mutex it holds again at once.
class StoreLock {
public:
    StoreLock()
    {
        thread_ = CreateThread(nullptr, 0, Hold, this, 0, nullptr);
        held_ = thread_ && WaitForSingleObject(taken_, 5000) == WAIT_OBJECT_0 && takenByThread_;
    }
    ~StoreLock()
    {
        SetEvent(letGo_);
        if (thread_) {
            WaitForSingleObject(thread_, 10000);
            CloseHandle(thread_);
        }
        CloseHandle(letGo_);
        CloseHandle(taken_);
    }
    StoreLock(const StoreLock &) = delete;
    StoreLock &operator=(const StoreLock &) = delete;
    bool Held() const { return held_; }

private:
    static DWORD WINAPI Hold(void *context)
    {
        StoreLock &lock = *static_cast<StoreLock *>(context);
        const OfflineStoreLock held = OfflineStoreLock::Take(5000);
        lock.takenByThread_ = static_cast<bool>(held);
        SetEvent(lock.taken_);
        WaitForSingleObject(lock.letGo_, 60000);
        return 0;
    }

    HANDLE taken_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE letGo_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    bool takenByThread_ = false; // written by the thread before it sets taken_
    HANDLE thread_ = nullptr;
    bool held_ = false;
};

bool Cached(const wchar_t *user) { return FindCachedUser(ReadCachedUsers(), user) != nullptr; }

// The offline cache: an online logon and its renewal; renewals that wait for the store's lock
// while the test holds it, two at once, and a third logon that makes none; then logons that no
// server answers, decided by the store, one of them while the store's lock is held elsewhere.
TEST(TracedLogons, OfflineLogons)
{
    ASSERT_TRUE(RemoveOfflineStore()) << "the store of an earlier run could not be removed";
    CorvanePlugin plugin;
    MainDirectory();
    SettingsKey::SetNumber(L"offline_days", 7);
    SettingsKey::SetNumber(L"offline_attempts", 3);
    // Each renewal holds the DLL until it ends: the DLL unloads once the last one has.
    constexpr DWORD kRenewalsMs = 60000;
    EXPECT_EQ(RunLogon(plugin, L"alice", L"alice-pw").result, 1);
    ASSERT_TRUE(plugin.ReloadOnceUnloaded(kRenewalsMs)) << "alice's renewal never ended";
    EXPECT_TRUE(Cached(L"alice"));
    {
        // The renewals wait up to 5 s for the lock, far longer than two logons take.
        StoreLock lock;
        ASSERT_TRUE(lock.Held());
        for (const wchar_t *user : {L"bob", L"dave", L"erin"})
            EXPECT_EQ(RunLogon(plugin, user, std::wstring(user) + L"-pw").result, 1);
    }
    ASSERT_TRUE(plugin.ReloadOnceUnloaded(kRenewalsMs)) << "a renewal never ended";
    EXPECT_TRUE(Cached(L"bob") && Cached(L"dave")) << "the renewals that waited for the lock";
    EXPECT_FALSE(Cached(L"erin")) << "two renewals ran: erin's was not made";

    SettingsKey::SetText(L"port", std::to_wstring(ClosedPort()));
    const struct {
        const wchar_t *user;
        const wchar_t *password;
        bool storeLocked; // the wrong password cannot be counted first: refused
        int result;
        bool connectionError;
    } offline[] = {
        {L"alice", L"alice-pw", false, 1, false},
        {L"alice", L"alice-pw", true, 0, false},
        {L"alice", L"wrong", false, 0, false},
        {L"ghost", L"x", false, 0, true}, // never seen: as when no cache answers
    };
    for (const auto &l : offline) {
        std::unique_ptr<StoreLock> lock(l.storeLocked ? new StoreLock : nullptr);
        ASSERT_TRUE(!lock || lock->Held());
        const LogonOutcome got = RunLogon(plugin, l.user, l.password);
        lock.reset();
        const std::string what = std::string(l.user, l.user + wcslen(l.user)) + (l.storeLocked ? ", store locked" : "");
        EXPECT_EQ(got.result, l.result) << what;
        EXPECT_EQ(got.errorText, l.connectionError ? L"Error connecting to server" : L"") << what;
    }
    ASSERT_TRUE(plugin.ReloadOnceUnloaded(kRenewalsMs)) << "a thread of Corvane's never ended";
    FreeLibrary(plugin.module);
    plugin.module = nullptr;
    EXPECT_TRUE(RemoveOfflineStore());
    SettingsKey::Remove();
}

} // namespace
