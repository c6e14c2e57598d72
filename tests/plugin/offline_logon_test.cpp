// Cached logons through the real DLL: online against the tests' slapd through a relay, then with
// the relay gone, so that the settings stay exactly as they were and the port refuses at once.
// The store is read, aged and seeded with its own code.
#include "ldap_relay.h" // winsock2.h before windows.h
#include "corvane_plugin.h"
#include "offline_store_access.h"
#include "settings_key.h"
#include "test_env.h"

#include "offline_refresh.h"
#include "offline_store.h"
#include "offline_updates.h"
#include "password_verifier.h"
#include "text_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

const WCHAR kAdmins[] = L"cn=admins,ou=groups,dc=example,dc=org";
const WCHAR kStaff[] = L"cn=staff,ou=groups,dc=example,dc=org";
const WCHAR kDevelopers[] = L"cn=developers,ou=groups,dc=example,dc=org";
const WCHAR kVisitors[] = L"cn=visitors,ou=groups,dc=example,dc=org";
const WCHAR kEquipe[] = L"cn=\u00e9quipe,ou=groups,dc=example,dc=org"; // bob's, in no list
const WCHAR kServer[] = L"127.0.0.1";
const WCHAR kBaseDn[] = L"ou=groups,dc=example,dc=org";
const WCHAR kUserContainer[] = L"ou=people,dc=example,dc=org";
const std::wstring kConnectionError = L"Error connecting to server";

// A renewal makes its verifier in about half a second; a busy host takes longer.
constexpr DWORD kRenewalWaitMs = 30000;

struct Logon {
    const char *what;
    std::wstring user;
    std::wstring password;
    int result;
    bool adminSet;
    bool connectionError; // the error text; otherwise a plain answer
};

double MillisecondsNow()
{
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

class OfflineLogonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(RemoveOfflineStore()) << "the store of an earlier run could not be removed";
        StoreSettings();
        DirectoryAt(LdapPort());
    }
    void TearDown() override
    {
        EXPECT_TRUE(AwaitRenewals()) << "a renewal still ran at the end";
        relay.reset();
        EXPECT_TRUE(RemoveOfflineStore());
        SettingsKey::Remove();
    }

    // The directory the cache is made under; the relay's port stands for the server throughout.
    static void StoreSettings()
    {
        SettingsKey::ConfigureExampleOrg(RelayPort());
        SettingsKey::SetList(L"adminGroup", {kAdmins});
        SettingsKey::SetList(L"userGroup", {kStaff, kDevelopers});
        SettingsKey::SetNumber(L"offline_days", 7);
        SettingsKey::SetNumber(L"offline_attempts", 3);
    }
    // The server answers with the directory on `port`: the main slapd, or another one.
    void DirectoryAt(int port)
    {
        relay.reset();
        relay.reset(new LdapRelay(LdapRelay::BytesOnly(RelayPort(), port)));
        ASSERT_TRUE(relay->Listening());
    }
    // Nothing listens on the server's port any more: every connection is refused.
    void DirectoryGone() { relay.reset(); }

    // Every renewal the logons started has ended: the DLL, which each holds, could be unloaded.
    bool AwaitRenewals() { return plugin.ReloadOnceUnloaded(kRenewalWaitMs); }

    void Expect(const Logon &c)
    {
        const LogonOutcome got = RunLogon(plugin, c.user, c.password);
        EXPECT_EQ(got.result, c.result) << c.what;
        EXPECT_EQ(got.adminSet, c.adminSet) << c.what;
        EXPECT_EQ(got.errorText, c.connectionError ? kConnectionError : L"") << c.what;
        EXPECT_EQ(got.otherChanges, "") << c.what << ": bytes of the record that changed";
    }
    // An online logon, and the renewal it started, awaited.
    void Online(const Logon &c)
    {
        Expect(c);
        EXPECT_TRUE(AwaitRenewals()) << c.what;
    }

    CorvanePlugin plugin;
    std::unique_ptr<LdapRelay> relay;
};

// The entry of `user` as the store holds it now; a failure, and an empty one, when there is none.
CachedUser EntryOf(const std::wstring &user)
{
    const std::vector<CachedUser> users = ReadCachedUsers();
    const CachedUser *found = FindCachedUser(users, user);
    if (!found) {
        ADD_FAILURE() << "the store holds no entry named " << std::string(user.begin(), user.end());
        return CachedUser();
    }
    return *found;
}

TEST_F(OfflineLogonTest, TheCachedEntryDecidesWhenNoServerAnswers)
{
    Online({"alice online, an administrator", L"alice", L"alice-pw", 1, true, false});
    Online({"bob online, a user", L"bob", L"bob-pw", 1, false, false});
    Online({"carol online, in no list", L"carol", L"carol-pw", 0, false, false});
    EXPECT_EQ(ReadCachedUsers().size(), 2u) << "alice and bob, not carol";
    const CachedUser bob = EntryOf(L"bob");
    EXPECT_EQ(bob.userDn, L"uid=bob,ou=people,dc=example,dc=org");
    EXPECT_EQ(bob.server, kServer);
    EXPECT_EQ(bob.baseDn, kBaseDn);
    EXPECT_EQ(bob.userContainer, kUserContainer);
    EXPECT_EQ(bob.schema, L"") << "not stored, so none";
    EXPECT_EQ(bob.groups, (std::vector<std::wstring>{kStaff, kEquipe})) << "every group met, listed or not";
    EXPECT_EQ(bob.wrongPasswords, 0u);

    DirectoryGone();
    const struct {
        Logon logon;
        DWORD bobsWrongPasswords;
    } rows[] = {
        {{"alice, right password: an administrator, as online", L"alice", L"alice-pw", 1, true, false}, 0},
        {{"bob, right password: a user, as online", L"bob", L"bob-pw", 1, false, false}, 0},
        {{"bob typed in capitals, as the online search takes it", L"BOB", L"bob-pw", 1, false, false}, 0},
        {{"bob, wrong password: a plain refusal, counted", L"bob", L"Bob-pw", 0, false, false}, 1},
        {{"bob, right password: allowed, the count cleared", L"bob", L"bob-pw", 1, false, false}, 0},
        {{"bob, empty password: the connection error, the cache unused", L"bob", L"", 0, false, true}, 0},
        {{"erin, never seen online: the connection error", L"erin", L"erin-pw", 0, false, true}, 0},
        {{"carol, refused online: no entry, the connection error", L"carol", L"carol-pw", 0, false, true}, 0},
    };
    for (const auto &row : rows) {
        Expect(row.logon);
        EXPECT_EQ(EntryOf(L"bob").wrongPasswords, row.bobsWrongPasswords) << row.logon.what;
    }
}

TEST_F(OfflineLogonTest, AfterTheAttemptLimitOnlyAnOnlineLogonRenewsTheEntry)
{
    Online({"bob online", L"bob", L"bob-pw", 1, false, false});
    DirectoryGone();
    for (DWORD wrong = 1; wrong <= 3; ++wrong) {
        Expect({"a wrong password within offline_attempts", L"bob", L"bob-PW", 0, false, false});
        EXPECT_EQ(EntryOf(L"bob").wrongPasswords, wrong);
    }
    Expect({"the right password once the attempts are spent", L"bob", L"bob-pw", 0, false, false});
    Expect({"one more wrong password", L"bob", L"bob-PW", 0, false, false});
    EXPECT_EQ(EntryOf(L"bob").wrongPasswords, 3u) << "no count past offline_attempts";

    DirectoryAt(LdapPort());
    Online({"bob online again", L"bob", L"bob-pw", 1, false, false});
    EXPECT_EQ(EntryOf(L"bob").wrongPasswords, 0u) << "the renewal allows offline_attempts again";
    DirectoryGone();
    Expect({"the right password offline after the renewal", L"bob", L"bob-pw", 1, false, false});
}

TEST_F(OfflineLogonTest, OnlyAnEntryMadeWithinOfflineDaysAndNotAheadOfTheClockIsUsed)
{
    Online({"bob online", L"bob", L"bob-pw", 1, false, false});
    DirectoryGone();
    const struct {
        const char *what;
        LONGLONG age; // how long before now the entry was made
        bool used;
    } rows[] = {
        {"made a day short of offline_days", static_cast<LONGLONG>(6 * kFileTimeUnitsPerDay), true},
        {"made a minute past offline_days", static_cast<LONGLONG>(7 * kFileTimeUnitsPerDay + kFileTimeMinute), false},
        {"made an hour ahead of the clock", -static_cast<LONGLONG>(kFileTimeHour), false},
    };
    for (const auto &row : rows) {
        ASSERT_TRUE(ChangeCachedEntry(L"bob", [&](OfflineEntry &entry) {
            entry.madeAt = static_cast<ULONGLONG>(static_cast<LONGLONG>(OfflineClockNow()) - row.age);
        })) << row.what;
        Expect({row.what, L"bob", L"bob-pw", row.used ? 1 : 0, false, !row.used});
    }

    // Made while the clock was a month ahead, and the clock set right since: the next online
    // logon makes a new entry, or none could be used until the month has passed.
    ASSERT_TRUE(ChangeCachedEntry(L"bob", [](OfflineEntry &entry) { entry.madeAt = OfflineClockNow() + 30 * kFileTimeUnitsPerDay; }));
    DirectoryAt(LdapPort());
    Online({"bob online, his entry made ahead of the clock", L"bob", L"bob-pw", 1, false, false});
    EXPECT_LE(EntryOf(L"bob").madeAt, OfflineClockNow()) << "the online logon renewed the entry";
    DirectoryGone();
    Expect({"bob offline after that online logon", L"bob", L"bob-pw", 1, false, false});
}

TEST_F(OfflineLogonTest, TodaysListsDecideWhatTheCachedGroupsGrant)
{
    Online({"alice online, by her primary group admins", L"alice", L"alice-pw", 1, true, false});
    Online({"bob online, by staff", L"bob", L"bob-pw", 1, false, false});
    DirectoryGone();
    const struct {
        const char *what;
        std::vector<std::wstring> adminList, userList;
        Logon logon;
    } rows[] = {
        {"the lists as when cached", {kAdmins}, {kStaff, kDevelopers},
         {"bob allowed", L"bob", L"bob-pw", 1, false, false}},
        {"staff taken out of the user list", {kAdmins}, {kDevelopers},
         {"bob refused", L"bob", L"bob-pw", 0, false, false}},
        {"an unrelated group added to the administrators", {kAdmins, kVisitors}, {kStaff, kDevelopers},
         {"bob no administrator", L"bob", L"bob-pw", 1, false, false}},
        {"équipe, bob's group that no list held when cached, made an administrators' group", {kAdmins, kEquipe},
         {kDevelopers}, {"bob an administrator", L"bob", L"bob-pw", 1, true, false}},
        {"admins taken out of the administrator list", {}, {kStaff, kDevelopers},
         {"alice refused", L"alice", L"alice-pw", 0, false, false}},
        {"admins moved to the user list", {}, {kAdmins}, {"alice a user", L"alice", L"alice-pw", 1, false, false}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        SettingsKey::SetList(L"adminGroup", row.adminList);
        SettingsKey::SetList(L"userGroup", row.userList);
        Expect(row.logon);
    }

    // A list value Corvane cannot read refuses as any unreadable setting does, cache or not.
    SettingsKey::SetList(L"adminGroup", {kAdmins});
    SettingsKey::SetList(L"userGroup", {kStaff, kDevelopers});
    SettingsKey::SetNumber(L"adminGroup1", 1);
    Expect({"an administrator list entry stored as a number", L"bob", L"bob-pw", 0, false, true});
}

TEST_F(OfflineLogonTest, AnEntryServesOnlyTheDirectoryItWasMadeUnder)
{
    Online({"bob online", L"bob", L"bob-pw", 1, false, false});
    DirectoryGone();
    const std::wstring closedPort = std::to_wstring(ClosedPort());
    const struct {
        const char *what;
        const WCHAR *name;
        std::wstring value;
        bool used;
    } rows[] = {
        {"base_dn another", L"base_dn", L"dc=example,dc=org", false},
        {"user_container another", L"user_container", L"ou=contractors,ou=people,dc=example,dc=org", false},
        {"schema stored, though as the one it stood for", L"schema", L"rfc2307", false},
        {"a second server added to the list", L"server", L"127.0.0.1 127.0.0.2", false},
        {"the port another: not the directory's identity", L"port", closedPort, true},
    };
    for (const auto &row : rows) {
        SettingsKey::SetText(row.name, row.value);
        Expect({row.what, L"bob", L"bob-pw", row.used ? 1 : 0, false, !row.used});
        StoreSettings();
    }
    Expect({"the settings as when cached", L"bob", L"bob-pw", 1, false, false});
}

TEST_F(OfflineLogonTest, OnlyWhenNoServerOfTheListAnsweredIsTheCacheAsked)
{
    // The first server refuses every connection, the second is the relay.
    SettingsKey::SetText(L"server", L"127.0.0.2 127.0.0.1");
    Online({"bob online, by the second server", L"bob", L"bob-pw", 1, false, false});
    DirectoryAt(NoAnonPort());
    Expect({"the second server answers and refuses the anonymous bind", L"bob", L"bob-pw", 0, false, true});
    DirectoryGone();
    Expect({"neither server answers", L"bob", L"bob-pw", 1, false, false});
}

TEST_F(OfflineLogonTest, OnlineLogonsKeepOrTakeAwayTheEntry)
{
    Online({"bob online", L"bob", L"bob-pw", 1, false, false});
    Online({"erin online", L"erin", L"erin-pw", 1, false, false});
    Online({"frank online", L"frank", L"frank-pw", 1, false, false});
    const struct {
        const char *what;
        int directoryPort;
        std::function<void()> settingsChange;
        std::wstring user, password;
        bool kept;
    } rows[] = {
        {"bob's wrong password online: the entry kept", LdapPort(), [] {}, L"bob", L"bob-PW", true},
        // The directory of groups that list members by DN holds erin's entry, under the same DN,
        // in no group that lists members by name.
        {"erin in no listed group now: her entry taken away", BisPort(), [] {}, L"erin", L"erin-pw", false},
        {"bob's entry gone from the directory: his entry taken away", BisPort(), [] {}, L"bob", L"bob-pw", false},
        {"frank's group taken out of the lists: his entry taken away", LdapPort(),
         [] { SettingsKey::SetList(L"userGroup", {kStaff}); }, L"frank", L"frank-pw", false},
    };
    for (const auto &row : rows) {
        const CachedUser before = EntryOf(row.user);
        DirectoryAt(row.directoryPort);
        row.settingsChange();
        Expect({row.what, row.user, row.password, 0, false, false});
        StoreSettings();
        const std::vector<CachedUser> users = ReadCachedUsers();
        const CachedUser *after = FindCachedUser(users, row.user);
        if (!row.kept) {
            EXPECT_EQ(after, nullptr) << row.what;
            continue;
        }
        ASSERT_NE(after, nullptr) << row.what;
        EXPECT_EQ(after->madeAt, before.madeAt) << row.what;
        EXPECT_EQ(after->verifier, before.verifier) << row.what;
        EXPECT_EQ(after->wrongPasswords, before.wrongPasswords) << row.what;
    }
    DirectoryGone();
    Expect({"bob offline, his entry taken away", L"bob", L"bob-pw", 0, false, true});
    Expect({"erin offline, her entry taken away", L"erin", L"erin-pw", 0, false, true});
    Expect({"frank offline, his entry taken away", L"frank", L"frank-pw", 0, false, true});
}

TEST_F(OfflineLogonTest, TheCacheSettingsAsStored)
{
    const struct {
        const char *what;
        std::function<void()> change;
        bool allowed; // otherwise refused with the connection error
        bool storeWritten;
    } rows[] = {
        {"offline_days absent", [] { SettingsKey::Delete(L"offline_days"); }, true, false},
        {"offline_days 0", [] { SettingsKey::SetNumber(L"offline_days", 0); }, true, false},
        {"offline_days absent, offline_users as text: not read", [] {
             SettingsKey::Delete(L"offline_days");
             SettingsKey::SetText(L"offline_users", L"10");
         }, true, false},
        {"offline_attempts 0", [] { SettingsKey::SetNumber(L"offline_attempts", 0); }, true, false},
        {"offline_days 365, the most", [] { SettingsKey::SetNumber(L"offline_days", 365); }, true, true},
        {"offline_users 50, the most", [] { SettingsKey::SetNumber(L"offline_users", 50); }, true, true},
        {"offline_days 366", [] { SettingsKey::SetNumber(L"offline_days", 366); }, false, false},
        {"offline_users 0", [] { SettingsKey::SetNumber(L"offline_users", 0); }, false, false},
        {"offline_users 51", [] { SettingsKey::SetNumber(L"offline_users", 51); }, false, false},
        {"offline_days as text", [] { SettingsKey::SetText(L"offline_days", L"7"); }, false, false},
        {"offline_attempts as text", [] { SettingsKey::SetText(L"offline_attempts", L"3"); }, false, false},
    };
    for (const auto &row : rows) {
        StoreSettings();
        row.change();
        Online({row.what, L"bob", L"bob-pw", row.allowed ? 1 : 0, false, !row.allowed});
        EXPECT_EQ(OfflineStoreExists(), row.storeWritten) << row.what;
        ASSERT_TRUE(RemoveOfflineStore());
    }

    // With an entry cached, offline_days past the most refuses every logon offline too.
    StoreSettings();
    Online({"bob online", L"bob", L"bob-pw", 1, false, false});
    DirectoryGone();
    SettingsKey::SetNumber(L"offline_days", 366);
    Expect({"bob offline, offline_days 366", L"bob", L"bob-pw", 0, false, true});
    SettingsKey::SetNumber(L"offline_days", 7);
    Expect({"bob offline, offline_days 7 again", L"bob", L"bob-pw", 1, false, false});
}

TEST_F(OfflineLogonTest, ARenewalPastTheMostAtOnceIsDroppedAndTheEntryStaysAsItWas)
{
    const Logon logons[] = {
        {"alice online", L"alice", L"alice-pw", 1, true, false},
        {"bob online", L"bob", L"bob-pw", 1, false, false},
        {"dave online", L"dave", L"dave-pw", 1, false, false},
    };
    static_assert(kMaxOfflineRefreshes + 1 == sizeof logons / sizeof logons[0], "one logon past the most");
    for (const Logon &logon : logons) {
        Online(logon);
        // A day older, so that a renewal shows.
        ASSERT_TRUE(ChangeCachedEntry(logon.user, [](OfflineEntry &entry) { entry.madeAt -= kFileTimeUnitsPerDay; }));
    }
    const std::vector<CachedUser> before = ReadCachedUsers();
    {
        // With the store's lock held here, each renewal makes its verifier and then waits for the
        // lock (5 s at most), still running: the logon after the most finds them all running.
        OfflineStoreLock lock = OfflineStoreLock::Take(5000);
        ASSERT_TRUE(lock);
        const double start = MillisecondsNow();
        for (const Logon &logon : logons)
            Expect(logon);
        ASSERT_LT(MillisecondsNow() - start, 3000.0) << "the renewals may have given up waiting for the lock";
    }
    EXPECT_TRUE(AwaitRenewals());
    const std::vector<CachedUser> after = ReadCachedUsers();
    for (size_t i = 0; i < sizeof logons / sizeof logons[0]; ++i) {
        const CachedUser *was = FindCachedUser(before, logons[i].user), *is = FindCachedUser(after, logons[i].user);
        ASSERT_TRUE(was && is) << logons[i].what;
        if (i < static_cast<size_t>(kMaxOfflineRefreshes)) {
            EXPECT_GT(is->madeAt, was->madeAt) << logons[i].what << ": renewed";
            EXPECT_NE(is->verifier, was->verifier) << logons[i].what << ": renewed";
        } else {
            EXPECT_EQ(is->madeAt, was->madeAt) << logons[i].what << ": dropped";
            EXPECT_EQ(is->verifier, was->verifier) << logons[i].what << ": dropped";
            EXPECT_EQ(is->groups, was->groups) << logons[i].what << ": dropped";
        }
    }
}

// A thread for each of `jobs`, running its Run; the handles are closed with it, once the test has
// waited for the threads, which use the jobs.
class JobThreads {
public:
    template <typename Job> explicit JobThreads(std::vector<Job> &jobs)
    {
        for (Job &job : jobs)
            if (HANDLE h = CreateThread(nullptr, 0, Job::Run, &job, 0, nullptr))
                handles_.push_back(h);
        EXPECT_EQ(handles_.size(), jobs.size()) << "threads that did not start";
    }
    ~JobThreads()
    {
        for (HANDLE h : handles_)
            CloseHandle(h);
    }
    JobThreads(const JobThreads &) = delete;
    JobThreads &operator=(const JobThreads &) = delete;

    // True when every thread ended within `ms`.
    bool Wait(DWORD ms)
    {
        return WaitForMultipleObjects(static_cast<DWORD>(handles_.size()), handles_.data(), TRUE, ms) == WAIT_OBJECT_0;
    }

private:
    std::vector<HANDLE> handles_;
};

// One user's online logons, each followed by a wait for its entry, until the store holds one
// made since `since`; a renewal dropped because others ran is made by the next logon.
struct UserLogons {
    CorvanePlugin *plugin = nullptr;
    const WCHAR *user = nullptr;
    const WCHAR *password = nullptr;
    ULONGLONG since = 0;
    int logons = 0, refused = 0;
    bool cached = false;

    static DWORD WINAPI Run(void *self)
    {
        UserLogons &u = *static_cast<UserLogons *>(self);
        for (int i = 0; i < 20 && !u.cached; ++i) {
            const LogonOutcome got = RunLogon(*u.plugin, u.user, u.password);
            ++u.logons;
            u.refused += got.result != 1;
            for (int poll = 0; poll < 15 && !u.cached; ++poll) {
                Sleep(200);
                const std::vector<CachedUser> users = ReadCachedUsers();
                const CachedUser *entry = FindCachedUser(users, u.user);
                u.cached = entry && entry->madeAt >= u.since;
            }
        }
        return 0;
    }
};

// Wrong passwords counted against one entry over and over, as offline logons of another process
// count them: each a read, a change and a write of the whole store under its lock.
struct AttemptCounter {
    const DirectoryIdentity *directory = nullptr;
    const WCHAR *userDn = nullptr;
    ULONGLONG madeAt = 0;
    volatile LONG *stop = nullptr;
    int counted = 0, failed = 0;

    static DWORD WINAPI Run(void *self)
    {
        AttemptCounter &c = *static_cast<AttemptCounter *>(self);
        for (int i = 0; !*c.stop && i < 100000; ++i) {
            if (ReserveOfflineAttempt(*c.directory, c.userDn, c.madeAt, 1000000, kOfflineLockWaitMs))
                ++c.counted;
            else
                ++c.failed;
            Sleep(i % 3);
        }
        return 0;
    }
};

TEST_F(OfflineLogonTest, LogonsOnEightThreadsAndWritesBesideThemLoseNoEntry)
{
    // Straight to slapd: the relay serves one connection at a time.
    SettingsKey::SetText(L"port", std::to_wstring(LdapPort()));
    const struct {
        const WCHAR *user, *password;
    } users[] = {{L"alice", L"alice-pw"}, {L"bob", L"bob-pw"},   {L"dave", L"dave-pw"}, {L"erin", L"erin-pw"},
                 {L"frank", L"frank-pw"}, {L"john", L"john-pw"}, {L"jon", L"jon-pw"},   {L"star*", L"star-pw"}};
    const size_t userCount = sizeof users / sizeof users[0];
    // Room for the eight and the entry the counters write to, no more: one entry too many, or
    // one held twice, and the oldest would go.
    SettingsKey::SetNumber(L"offline_users", static_cast<DWORD>(userCount + 1));

    DirectoryIdentity directory;
    directory.server = CopyWideText(kServer);
    directory.baseDn = CopyWideText(kBaseDn);
    directory.userContainer = CopyWideText(kUserContainer);
    const WCHAR kCounted[] = L"uid=counted,ou=people,dc=example,dc=org";
    const ULONGLONG start = OfflineClockNow();
    ASSERT_TRUE(AddCachedEntry(directory, kCounted, L"counted", L"counted-pw", start));

    volatile LONG stop = 0;
    std::vector<AttemptCounter> counters(2);
    for (AttemptCounter &c : counters) {
        c.directory = &directory;
        c.userDn = kCounted;
        c.madeAt = start;
        c.stop = &stop;
    }
    std::vector<UserLogons> logons(userCount);
    for (size_t i = 0; i < userCount; ++i) {
        logons[i].plugin = &plugin;
        logons[i].user = users[i].user;
        logons[i].password = users[i].password;
        logons[i].since = start;
    }
    {
        JobThreads counting(counters), loggingOn(logons);
        EXPECT_TRUE(loggingOn.Wait(240000)) << "a user's logons did not end";
        InterlockedExchange(&stop, 1);
        EXPECT_TRUE(counting.Wait(60000)) << "the counters did not stop";
    }
    EXPECT_TRUE(AwaitRenewals());

    int counted = 0, failed = 0;
    for (const AttemptCounter &c : counters) {
        counted += c.counted;
        failed += c.failed;
    }
    const std::vector<CachedUser> cached = ReadCachedUsers();
    EXPECT_LE(cached.size(), userCount + 1) << "within offline_users";
    for (const UserLogons &u : logons) {
        const std::string name(u.user, u.user + wcslen(u.user));
        std::printf("%s: %d logons\n", name.c_str(), u.logons);
        EXPECT_EQ(u.refused, 0) << name;
        EXPECT_TRUE(u.cached) << name << ": no entry of its own within its logons";
        EXPECT_NE(FindCachedUser(cached, u.user), nullptr) << name << ": its entry was lost";
    }
    std::printf("%d wrong passwords counted beside them (%d counts not made)\n", counted, failed);
    EXPECT_GT(counted, 20) << "the counters wrote throughout";
    const CachedUser *entry = FindCachedUser(cached, L"counted");
    ASSERT_NE(entry, nullptr) << "the counters' entry was lost";
    EXPECT_EQ(entry->wrongPasswords, static_cast<DWORD>(counted)) << "a count was lost, or one made twice";
}

TEST_F(OfflineLogonTest, TheVerifierIsMadeAfterTheLogonHasReturned)
{
    PasswordVerifier verifier;
    double start = MillisecondsNow();
    ASSERT_TRUE(MakePasswordVerifier(L"bob-pw", verifier));
    const double verifierMs = MillisecondsNow() - start;

    // The median of a few allowed logons, each in a DLL of its own that every renewal has left.
    auto medianLogonMs = [&](const char *what) {
        std::vector<double> ms;
        for (int i = 0; i < 5; ++i) {
            start = MillisecondsNow();
            Expect({what, L"bob", L"bob-pw", 1, false, false});
            ms.push_back(MillisecondsNow() - start);
            EXPECT_TRUE(AwaitRenewals());
        }
        std::sort(ms.begin(), ms.end());
        return ms[ms.size() / 2];
    };
    SettingsKey::Delete(L"offline_days");
    const double withoutCache = medianLogonMs("the cache off");
    EXPECT_FALSE(OfflineStoreExists());
    SettingsKey::SetNumber(L"offline_days", 7);
    const double withCache = medianLogonMs("the cache on");
    EXPECT_TRUE(OfflineStoreExists());
    std::printf("an allowed logon: %.0f ms with the cache off, %.0f ms with it on; a verifier %.0f ms\n",
                withoutCache, withCache, verifierMs);
    EXPECT_LT(withCache, withoutCache + verifierMs / 2) << "the logon waited for its verifier";
}

} // namespace
