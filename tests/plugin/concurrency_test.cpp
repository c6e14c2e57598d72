// Corvane in a host that calls it from several threads, rewrites its settings while it works and
// unloads it while a logon's opening is still stalled. The real DLL against the tests' slapd.
#include "ldap_relay.h" // winsock2.h before windows.h
#include "corvane_plugin.h"
#include "logon_threads.h"
#include "settings_key.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <string.h>

#include <vector>

namespace {

const WCHAR kNetadmins[] = L"cn=netadmins,ou=groups,dc=example,dc=org";
const WCHAR kOther[] = L"cn=other,ou=groups,dc=example,dc=org";

TEST(ConcurrencyTest, UnloadingTheDllDuringAStalledOpeningLeavesTheHostWhole)
{
    // StartTLS never answered: no client call bounds that wait, so the opening thread outlives
    // the logon, which gives up after the limit.
    SettingsKey::ConfigureExampleOrg(RelayPort());
    SettingsKey::ListAdminsAndStaff();
    SettingsKey::SetText(L"tls", L"starttls");
    SettingsKey::SetNumber(L"timeout", 1);
    LdapRelay relay = LdapRelay::Stalling(RelayPort(), TlsPort(), 1, 4000);
    ASSERT_TRUE(relay.Listening());

    // The host's record in a page of its own, closed to every access once UserLogin returned:
    // a thread of the plug-in that touched it later would end the process.
    const DWORD start = GetTickCount();
    BYTE *page = static_cast<BYTE *>(VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(page, nullptr);
    memset(page, 0xA5, 128);
    LoginInfo *info = reinterpret_cast<LoginInfo *>(page);
    WCHAR *errorText = nullptr;
    {
        CorvanePlugin plugin;
        ASSERT_TRUE(plugin.UserLogin);
        EXPECT_EQ(plugin.UserLogin(L"alice", L"alice-pw", info), 0);
        errorText = info->errorText;
        DWORD old = 0;
        ASSERT_TRUE(VirtualProtect(page, 4096, PAGE_NOACCESS, &old));
        EXPECT_LT(GetTickCount() - start, 2500u) << "the logon gave up after the limit";
    } // the host unloads the DLL here, while the opening thread still waits on the server
    ASSERT_NE(errorText, nullptr);
    EXPECT_STREQ(errorText, L"Error connecting to server");
    GlobalFree(errorText);
    EXPECT_NE(GetModuleHandleW(L"Corvane.dll"), nullptr) << "the opening thread holds its own reference";

    // The relay drops the stalled connection after 4 s; the thread then ends and lets go.
    EXPECT_TRUE(AwaitCorvaneUnloaded(10000)) << "the thread ended and the DLL unloaded";
    VirtualFree(page, 0, MEM_RELEASE);

    // Loaded again, it works as before.
    SettingsKey::ConfigureExampleOrg(LdapPort());
    SettingsKey::ListAdminsAndStaff();
    CorvanePlugin again;
    EXPECT_EQ(RunLogon(again, L"alice", L"alice-pw").result, 1);
    SettingsKey::Remove();
}

// The list state that a rewrite goes through: every one of them refuses dave, a member of
// netadmins. A: adminGroup0 = other (and no index 1); B: no index 0 (a gap), adminGroup1 =
// netadmins; in between: no entry at all. A logon that read index 0 in A and index 1 in B would
// allow him as an administrator: a state that never existed.
struct Rewriter {
    volatile LONG stop = 0;
    volatile LONG rewrites = 0;
    static DWORD WINAPI Run(void *self)
    {
        Rewriter &r = *static_cast<Rewriter *>(self);
        for (int i = 0; !r.stop && i < 100000; ++i) {
            if (i % 2 == 0) { // to B, through the empty list
                SettingsKey::Delete(L"adminGroup0");
                SettingsKey::SetText(L"adminGroup1", kNetadmins);
            } else { // to A, through the empty list
                SettingsKey::Delete(L"adminGroup1");
                SettingsKey::SetText(L"adminGroup0", kOther);
            }
            InterlockedIncrement(&r.rewrites);
            Sleep(i % 3);
        }
        return 0;
    }
};

TEST(ConcurrencyTest, LogonsOnSeveralThreadsDecideByOneStateOfTheListsWhileTheyAreRewritten)
{
    SettingsKey::ConfigureExampleOrg(LdapPort());
    SettingsKey::SetText(L"adminGroup0", kOther);
    CorvanePlugin plugin;
    ASSERT_TRUE(plugin.UserLogin);

    Rewriter rewriter;
    HANDLE writer = CreateThread(nullptr, 0, Rewriter::Run, &rewriter, 0, nullptr);
    const LogonTally tally = LogonsFromThreads(plugin, L"dave", L"dave-pw", 4, 8000);
    InterlockedExchange(&rewriter.stop, 1);
    WaitForSingleObject(writer, 30000);
    CloseHandle(writer);

    std::printf("%d logons on 4 threads during %ld rewrites\n", tally.logons, static_cast<long>(rewriter.rewrites));
    EXPECT_GT(tally.logons, 40) << "the logons ran";
    EXPECT_GT(rewriter.rewrites, 100) << "the lists were rewritten throughout";
    EXPECT_EQ(tally.allowed, 0) << "allowed by a mix of two states of the lists";
    EXPECT_EQ(tally.connectionErrors, 0);
    EXPECT_EQ(tally.otherChanges, 0);

    // Quiet again: B allows him, and every thread's logons agree.
    SettingsKey::Delete(L"adminGroup0");
    SettingsKey::SetText(L"userGroup0", kNetadmins);
    const LogonOutcome got = RunLogon(plugin, L"dave", L"dave-pw");
    EXPECT_EQ(got.result, 1);
    EXPECT_FALSE(got.adminSet);
    SettingsKey::Remove();
}

} // namespace
