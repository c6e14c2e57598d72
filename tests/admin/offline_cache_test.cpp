// corvane-admin and the offline cache, through the real corvane-admin.exe and the real DLL: the
// entries are made by real online logons through Corvane.dll against slapd, then the server is
// made unreachable (a closed port: the port is none of the settings an entry is made under). The
// entries are then changed, where a case needs it, through the store's own code. explain says what
// the cached entry decides and why the connection error stands when it has nothing, and never
// writes the store; offline list shows the entries and the store's state; offline forget removes
// one user's entries or the store; check reports the cache's settings.
#include "admin_tool.h"
#include "corvane_plugin.h"
#include "offline_store_access.h"
#include "settings_key.h"
#include "test_env.h"

#include "offline_store.h" // the plug-in's
#include "text_conversion.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <memory>

namespace {

// The DNs that offline forget is expected to leave behind. Where both are expected, alice stands
// before bob, the order the results are sorted into.
const wchar_t kAlice[] = L"uid=alice,ou=people,dc=example,dc=org";
const wchar_t kBob[] = L"uid=bob,ou=people,dc=example,dc=org";

// Empty when no path can be had. Opening it then fails, so StoreBytes gives "" and WriteStoreBytes
// fails its assertion.
std::wstring StorePath()
{
    WCHAR path[MAX_PATH];
    return OfflineStorePath(path) ? path : L"";
}

// unique_ptr calls its deleter for a non-null pointer alone, so a file that did not open needs no
// test here.
struct FileCloser {
    void operator()(FILE *file) const { fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// The store's file as bytes: "" when there is none.
std::string StoreBytes()
{
    const File file(_wfopen(StorePath().c_str(), L"rb"));
    std::string bytes;
    char block[65536];
    // The file is tested first, so a failed open reads nothing and leaves "". Appending by the
    // count read keeps null bytes inside the store, where a copy as a C string would end.
    for (size_t read; file && (read = fread(block, 1, sizeof block, file.get())) > 0;)
        bytes.append(block, read);
    return bytes;
}

void WriteStoreBytes(const std::string &bytes)
{
    // "wb" empties the old file first, so a shorter store leaves no tail of a longer one. The file
    // is closed, and its buffer written out, when the function returns and before a caller starts
    // corvane-admin.
    const File file(_wfopen(StorePath().c_str(), L"wb"));
    ASSERT_TRUE(file && fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size())
        << "cannot write the store's file";
}

// Turns the cache on for 7 days and leaves the other two values at their defaults, 10 users and 5
// attempts. The online logons and the offline cases share it with different ports: server,
// base_dn, user_container and schema stay equal, so the entries count as made under today's
// settings.
void ConfigureCache(int port)
{
    SettingsKey::ConfigureExampleOrg(port);
    SettingsKey::ListAdminsAndStaff();
    SettingsKey::SetNumber(L"offline_days", 7);
}

// The entries of alice (an administrator by her primary group) and bob (a member of staff), made
// by allowed online logons through the real DLL, each once its renewal has written it.
class OfflineCacheTest : public ::testing::Test {
protected:
    // Makes the entries once for the suite, since each needs an online logon and slow work on its
    // verifier. The order matters: no store, then the settings, then the logons, then a copy of
    // the finished file.
    static void SetUpTestSuite()
    {
        // An entry left by an earlier run would satisfy the wait below before this run's logon had
        // written its own.
        ASSERT_TRUE(RemoveOfflineStore());
        ConfigureCache(LdapPort());
        // Stays loaded until the function returns: the thread that writes an entry runs the DLL's
        // code and has to be able to finish.
        CorvanePlugin plugin;
        ASSERT_NE(plugin.module, nullptr);
        for (const auto &[user, password] : {std::make_pair(L"alice", L"alice-pw"), std::make_pair(L"bob", L"bob-pw")}) {
            ASSERT_EQ(RunLogon(plugin, user, password).result, 1) << "the online logon of " << Utf8(user);
            // The verifier is made on a thread of the DLL's own, about half a second of work.
            bool stored = false;
            // Asks up to 600 times, 100 ms apart, which makes the 60 s of the message below, and
            // stops at the first hit. A fixed sleep would be too short on a slow machine or wasted
            // on a fast one.
            for (int wait = 0; wait < 600 && !stored; ++wait) {
                // Just the result of the null test is kept. The list read here is a temporary,
                // gone at the end of the statement, and a pointer into it would not outlive it.
                stored = FindCachedUser(ReadCachedUsers(), user) != nullptr;
                if (!stored)
                    Sleep(100);
            }
            ASSERT_TRUE(stored) << "no entry of " << Utf8(user) << " after 60 s";
        }
        // Copied after both waits, so the bytes hold both users. Writing them back restores the
        // store without another online logon.
        made_ = new std::string(StoreBytes());
    }
    static void TearDownTestSuite()
    {
        // Deleting null does nothing, so this also works when the setup stopped before the copy
        // was made.
        delete made_;
        made_ = nullptr;
        RemoveOfflineStore();
        SettingsKey::Remove();
    }
    // Every case starts from the entries as the online logons made them, with no server answering.
    void SetUp() override
    {
        // GoogleTest runs SetUp once per test, so the loops over cases call it again themselves.
        // It puts back both the file and the settings, and a case may therefore change either.
        ASSERT_FALSE(made_->empty());
        WriteStoreBytes(*made_);
        ConfigureCache(ClosedPort());
    }

    static std::string *made_;
};

std::string *OfflineCacheTest::made_ = nullptr;

// The entry as if made `by` earlier (later, when negative).
void MakeOlder(const wchar_t *user, LONGLONG by)
{
    // madeAt counts file-time units of 100 ns, 864,000,000,000 to a day, so 8 *
    // kFileTimeUnitsPerDay puts the entry 8 days back. The change stands in for waiting; the
    // groups and the verifier stay as the logon made them.
    ASSERT_TRUE(ChangeCachedEntry(user, [by](OfflineEntry &entry) { entry.madeAt -= by; }));
}

void CountWrongPasswords(const wchar_t *user, DWORD wrong)
{
    // Sets the count and does not add to it. It stands for wrong passwords given at earlier
    // logons, since explain counts none: 3 under offline_attempts 5 leaves 2.
    ASSERT_TRUE(ChangeCachedEntry(user, [wrong](OfflineEntry &entry) { entry.wrongPasswords = wrong; }));
}

// Exit status 0 means allowed by the entry and 1 refused by it. 2 means that the cache decides
// nothing and the connection error stands, as with no password, an expired entry, other settings
// or no store.
TEST_F(OfflineCacheTest, ExplainSaysWhatTheCachedEntryDecides)
{
    // The texts fix how times are rounded: an entry under a minute old with 7 days to live shows
    // "6 days 23 hours", the rest of the hour dropped. Such a case needs the suite's logons to be
    // less than a minute old when it runs.
    const struct {
        const char *what;
        // A plain function pointer will do, as the lambdas capture nothing.
        void (*prepare)();
        const wchar_t *user;
        // Carries its newline, so "\n" is an empty password and not missing input.
        std::string password;
        unsigned long exitCode;
        std::vector<std::string> texts; // "!" first: must not be there
    } cases[] = {
        {"an administrator, the right password", [] {}, L"alice", "alice-pw\n", 0,
         {"  offline_days: 7, offline_users: 10, offline_attempts: 5\n",
          "clear text: connection refused or lost",
          "no server answered: the user's cached entry decides (the offline cache, offline_days 7)\n"
          "  cached entry's DN: uid=alice,ou=people,dc=example,dc=org\n"
          "  cached entry's account name: alice\n"
          "  cached entry's principal name: (none)\n"
          "  made: ",
          " UTC, less than a minute ago, by the user's last allowed online logon\n  expires: ",
          " UTC, in 6 days 23 hours\n"
          "  wrong passwords it still allows: 5 of offline_attempts 5 (explain counts none)\n"
          "  groups cached: 1, each put to the lists as they stand today\n"
          "  cached group: cn=admins,ou=groups,dc=example,dc=org\n    matches adminGroup0\n    not in userGroup\n",
          "password against the cached verifier: accepted\n",
          "decision: allowed as an administrator by the cached entry, no server answering: a cached group matches "
          "adminGroup0\n",
          "!bind as the user", "!Error connecting to server"}},
        {"a member of a user group, a wrong password", [] {}, L"bob", "not-bobs\n", 1,
         {"  cached group: cn=staff,ou=groups,dc=example,dc=org\n    not in adminGroup\n    matches userGroup0\n",
          "password against the cached verifier: refused (a logon counts one wrong password; explain counts none)\n",
          "decision: refused by the cached entry: a cached group matches userGroup0, but the password does not match "
          "its verifier\n"}},
        {"the name in other letter case", [] {}, L"BOB", "bob-pw\n", 0,
         {"  cached entry's account name: bob\n", "decision: allowed by the cached entry"}},
        {"wrong passwords counted by earlier logons", [] { CountWrongPasswords(L"bob", 3); }, L"bob", "bob-pw\n", 0,
         {"  wrong passwords it still allows: 2 of offline_attempts 5 (explain counts none)\n"}},
        {"every attempt spent", [] { CountWrongPasswords(L"bob", 5); }, L"bob", "bob-pw\n", 1,
         {"  wrong passwords it still allows: none (offline_attempts 5 reached): it refuses every password until the "
          "user's next online logon (explain counts none)\n",
          "decision: refused by the cached entry: a cached group matches userGroup0, but it allows no more wrong "
          "passwords until the user's next online logon\n",
          "!password against the cached verifier"}},
        {"the group taken out of the list since", [] { SettingsKey::SetList(L"userGroup", {L"cn=developers,ou=groups,dc=example,dc=org"}); },
         L"bob", "bob-pw\n", 1,
         {"  cached group: cn=staff,ou=groups,dc=example,dc=org\n    not in adminGroup\n    not in userGroup\n",
          "decision: refused by the cached entry: none of its groups is in either list as they stand today\n"}},
        {"no password", [] {}, L"alice", "\n", 2,
         {"  cached entry's DN: uid=alice,ou=people,dc=example,dc=org\n",
          "  offline cache: no password was given, and a cached entry is never used without one (give the password to "
          "see what the cache decides): the connection error stands\n",
          "decision: error: Error connecting to server (no server completed the session's bind)\n"}},
        {"a user never seen online", [] {}, L"carol", "carol-pw\n", 2,
         {"  offline cache: no cached entry made under these settings is found by this name, or more than one is "
          "(corvane-admin offline list shows them): the connection error stands\n",
          "decision: error: Error connecting to server"}},
        {"an entry older than offline_days", [] { MakeOlder(L"alice", 8 * kFileTimeUnitsPerDay); }, L"alice", "alice-pw\n", 2,
         {"  offline cache: the user's cached entry was made ", " UTC, 8 days ago: older than offline_days (7 days): "
                                                             "the connection error stands\n",
          "!cached entry's DN"}},
        {"an entry dated later than the clock", [] { MakeOlder(L"alice", -static_cast<LONGLONG>(kFileTimeUnitsPerDay)); }, L"alice", "alice-pw\n",
         2, {" UTC, later than this machine's clock: it counts as expired: the connection error stands\n"}},
        {"an entry made under other settings", [] { SettingsKey::SetText(L"server", L"localhost"); }, L"alice",
         "alice-pw\n", 2,
         {"  offline cache: the entry this name finds was made under other settings (server \"127.0.0.1\", base_dn "
          "\"ou=groups,dc=example,dc=org\", user_container \"ou=people,dc=example,dc=org\", schema not set): it is "
          "used under those alone: the connection error stands\n"}},
        {"no store", [] { ASSERT_TRUE(RemoveOfflineStore()); }, L"alice", "alice-pw\n", 2,
         {"  offline cache: there is no offline store yet: no allowed online logon since the cache was turned on: the "
          "connection error stands\n"}},
        {"the cache's settings not understood", [] { SettingsKey::SetNumber(L"offline_days", 366); }, L"alice",
         "alice-pw\n", 2,
         {"  offline_days, offline_users, offline_attempts: one is not understood (every logon is refused)\n",
          "decision: error: Error connecting to server (no server was asked: offline_days holds a value Corvane does "
          "not understand (a REG_DWORD of days, at most 365))\n",
          "!offline cache:"}},
        {"the cache off", [] { SettingsKey::Delete(L"offline_days"); }, L"alice", "alice-pw\n", 2,
         {"  offline_days: not set (no offline cache)\n", "!  offline cache:", "!cached"}},
    };
    for (const auto &c : cases) {
        SetUp();
        // Comes after SetUp, which would undo it. With 5 wrong passwords set here, for one, the
        // limit of 5 is reached, and explain then refuses even the right password without testing
        // it.
        c.prepare();
        // Read after prepare, so that its changes are not taken for explain's.
        const std::string before = StoreBytes();
        const AdminRun run = RunAdmin(std::wstring(L"explain ") + c.user, c.password);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what << "\n" << run.output;
        ExpectOutputHolds(run, c.texts, c.what);
        // This covers a missing store too: both readings are then "", so explain must not create
        // the file either.
        EXPECT_EQ(StoreBytes(), before) << c.what << ": explain wrote the store";
    }
}

// offline list shows entries whether or not a logon could use them. Those too old, those made
// under other settings and those kept while the cache is off are listed with a note, and the exit
// status is 0 in all these cases.
TEST_F(OfflineCacheTest, ListShowsEachEntryAndNeverItsVerifier)
{
    const struct {
        const char *what;
        void (*prepare)();
        std::vector<std::string> texts;
    } cases[] = {
        {"as the logons made them", [] {},
         {"offline store: C:\\ProgramData\\Corvane\\offline\\logons.dat\n",
          "settings: offline_days 7, offline_users 10, offline_attempts 5\n", "2 cached users\n",
          "user: alice\n  DN: uid=alice,ou=people,dc=example,dc=org\n  account name: alice\n"
          "  principal name: (none)\n  made: ",
          " UTC, less than a minute ago\n  groups: 1\n"
          "  wrong passwords since: 0; attempts left under offline_attempts 5: 5\n"
          "  made under: server \"127.0.0.1\", base_dn \"ou=groups,dc=example,dc=org\", user_container "
          "\"ou=people,dc=example,dc=org\", schema not set\n"
          "    today's settings: the same\n  password verifier: present\n",
          "user: bob\n  DN: uid=bob,ou=people,dc=example,dc=org\n", "  groups: 2\n"}},
        {"attempts spent under today's offline_attempts", [] {
             CountWrongPasswords(L"bob", 2);
             // The store holds the count and today's settings hold the limit, so a lowered
             // offline_attempts applies to entries already made: 3 less 2 leaves 1.
             SettingsKey::SetNumber(L"offline_attempts", 3);
         }, {"  wrong passwords since: 2; attempts left under offline_attempts 3: 1\n"}},
        {"older than offline_days", [] { MakeOlder(L"alice", 9 * kFileTimeUnitsPerDay + 3 * kFileTimeHour); },
         {" UTC, 9 days 3 hours ago\n    older than offline_days (7): never used again; the user's next online logon "
          "renews it\n"}},
        {"other settings today", [] { SettingsKey::SetText(L"user_container", L"ou=staff,dc=example,dc=org"); },
         {"    today's settings: other ones: never used under them\n", "!today's settings: the same"}},
        {"the cache off today", [] { SettingsKey::Delete(L"offline_days"); },
         {"settings: the offline cache is off (offline_days not set or 0, or offline_attempts 0): no entry below is "
          "used\n",
          "  wrong passwords since: 0\n", "!attempts left"}},
    };
    for (const auto &c : cases) {
        SetUp();
        c.prepare();
        const AdminRun run = RunAdmin(L"offline list");
        EXPECT_EQ(run.exitCode, 0u) << c.what << "\n" << run.output;
        ExpectOutputHolds(run, c.texts, c.what);
        // Not a byte of a verifier, nor its iteration count.
        for (const CachedUser &user : ReadCachedUsers())
            EXPECT_EQ(run.output.find(user.verifier), std::string::npos) << c.what;
        // Looks for the count in both spellings, plain and with a comma, and for the words likely
        // to introduce such details, since the loop above finds the verifier's raw bytes and not a
        // readable form of them.
        ExpectOutputHolds(run, {"!600000", "!600,000", "!salt", "!iteration"}, c.what);
    }
}

// A store that does not read is taken as empty: list says which, and explain that it holds nothing.
TEST_F(OfflineCacheTest, AStoreThatDoesNotReadIsNamed)
{
    // The texts tell four bad states apart: missing, foreign, corrupt and too large. For the last,
    // kMaxOfflineStoreBytes zero bytes are added to a store that SetUp has shown not to be empty,
    // so the file passes the limit whatever the store's own size.
    const struct {
        const char *what;
        // Turns the good store into the bad one. Null stands for no file, which the loop brings
        // about by removing the store.
        std::string (*bytes)(const std::string &made); // the file's bytes; none: no file
        // A missing store is an ordinary state and gives 0; one that is there but does not read
        // gives 1.
        unsigned long listExit;
        const char *listed;
        const char *explained;
    } cases[] = {
        {"missing", nullptr, 0,
         "the store is missing: none was written yet (an allowed online logon with offline_days set writes it)\n",
         "  offline cache: there is no offline store yet"},
        {"not a store", [](const std::string &) { return std::string("not a store at all"); }, 1,
         "the store is foreign: not a store, or of another version: taken as empty\n",
         "  offline cache: the offline store is foreign: not a store, or of another version: taken as empty: the "
         "connection error stands\n"},
        {"a byte changed", [](const std::string &made) {
             std::string bytes = made;
             // XOR with a non-zero value changes the byte whatever it was. The length stays the
             // same, and the file must still be taken for a store, as the case expects corrupt and
             // not foreign.
             bytes[bytes.size() / 2] ^= 0x20;
             return bytes;
         }, 1, "the store is corrupt: it does not decrypt on this machine or fails its own checks: taken as empty\n",
         "  offline cache: the offline store is corrupt"},
        {"cut short", [](const std::string &made) { return made.substr(0, made.size() - 1); }, 1,
         "the store is corrupt:", "  offline cache: the offline store is corrupt"},
        {"too large", [](const std::string &made) { return made + std::string(kMaxOfflineStoreBytes, '\0'); }, 1,
         "the store is too large (more than 16 MiB): taken as empty\n",
         "  offline cache: the offline store is too large"},
    };
    for (const auto &c : cases) {
        SetUp();
        if (c.bytes)
            WriteStoreBytes(c.bytes(*made_));
        else
            ASSERT_TRUE(RemoveOfflineStore());
        const AdminRun list = RunAdmin(L"offline list");
        EXPECT_EQ(list.exitCode, c.listExit) << c.what << "\n" << list.output;
        // "cached user" must be absent: a store that does not read gets no count of users, not
        // even 0.
        ExpectOutputHolds(list, {c.listed, "!cached user"}, c.what);
        const AdminRun explain = RunAdmin(L"explain alice", "alice-pw\n");
        // Taken as empty, the store decides nothing, so the status is the one for a connection
        // error that stands.
        EXPECT_EQ(explain.exitCode, 2u) << c.what << "\n" << explain.output;
        ExpectOutputHolds(explain, {c.explained}, c.what);
    }
}

// A case checks the command's answer and then the store itself, so a message of success without
// the removal would fail, and so would a refusal that removed something.
TEST_F(OfflineCacheTest, ForgetOneUserOrTheWholeStore)
{
    const struct {
        const char *what;
        void (*prepare)();
        const wchar_t *arguments;
        unsigned long exitCode;
        const char *said;
        std::vector<std::wstring> left; // the DNs the store holds afterwards
        // Tells a store without readable users from a missing file. After forget bob on a store
        // that does not read, left is empty yet the file stays, while --all removes the file
        // itself.
        bool storeLeft = true;
    } cases[] = {
        {"one user", [] {}, L"offline forget bob", 0,
         "forgotten: uid=bob,ou=people,dc=example,dc=org (made under server \"127.0.0.1\", base_dn "
         "\"ou=groups,dc=example,dc=org\", user_container \"ou=people,dc=example,dc=org\", schema not set)\n",
         {kAlice}},
        {"the name in other letter case", [] {}, L"offline forget ALICE", 0,
         "forgotten: uid=alice,ou=people,dc=example,dc=org (", {kBob}},
        {"an entry of other settings than today's", [] { SettingsKey::SetText(L"server", L"localhost"); },
         L"offline forget alice", 0, "forgotten: uid=alice,ou=people,dc=example,dc=org (made under server "
                                     "\"127.0.0.1\"", {kBob}},
        {"a name no entry holds", [] {}, L"offline forget carol", 1,
         "corvane-admin: no cached entry is found by \"carol\" (corvane-admin offline list shows what is cached)\n",
         {kAlice, kBob}},
        {"no store", [] { ASSERT_TRUE(RemoveOfflineStore()); }, L"offline forget bob", 1,
         "corvane-admin: there is no offline store: nothing to forget\n", {}, false},
        {"a store that does not read", [] { WriteStoreBytes("not a store at all"); }, L"offline forget bob", 1,
         "corvane-admin: the offline store is foreign: not a store, or of another version: taken as empty: nothing "
         "in it is used (corvane-admin offline forget --all removes it)\n", {}},
        {"the whole store", [] {}, L"offline forget --all", 0, "offline store removed, every cached user with it: "
                                                              "C:\\ProgramData\\Corvane\\offline\\logons.dat\n",
         {}, false},
        {"the whole store, one that does not read", [] { WriteStoreBytes("not a store at all"); },
         L"offline forget --all", 0, "offline store removed", {}, false},
        {"the whole store, none there", [] { ASSERT_TRUE(RemoveOfflineStore()); }, L"offline forget --all", 1,
         "corvane-admin: there is no offline store: nothing to forget\n", {}, false},
    };
    for (const auto &c : cases) {
        SetUp();
        c.prepare();
        const AdminRun run = RunAdmin(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what << "\n" << run.output;
        ExpectOutputHolds(run, {c.said}, c.what);
        EXPECT_EQ(OfflineStoreExists(), c.storeLeft) << c.what;
        // Filled through the store's own code and not from the command's output, which is what is
        // being tested.
        std::vector<std::wstring> left;
        for (const CachedUser &user : ReadCachedUsers())
            left.push_back(user.userDn);
        // The order inside the store is not under test. Sorting puts alice before bob, as the
        // expected lists are written.
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, c.left) << c.what;
    }
}

// Under ad an entry holds both names, and every way of typing the name that a logon takes finds
// it, for explain and forget alike; a name of another domain finds nothing.
TEST_F(OfflineCacheTest, UnderAdEveryNameALogonTakesFindsTheEntry)
{
    // Used in place of ConfigureCache, as schema ad has its own names and DNs here. Reset clears
    // what SetUp stored, and the closed port makes explain turn to the cache.
    const auto configure = [] {
        SettingsKey::Reset();
        SettingsKey::SetText(L"server", L"127.0.0.1");
        SettingsKey::SetText(L"port", std::to_wstring(ClosedPort()));
        SettingsKey::SetText(L"schema", L"ad");
        SettingsKey::SetText(L"domain", L"EXAMPLE example.com");
        SettingsKey::SetText(L"base_dn", L"DC=example,DC=com");
        SettingsKey::SetText(L"user_container", L"OU=people,DC=example,DC=com");
        SettingsKey::SetList(L"adminGroup", {L"CN=admins,OU=groups,DC=example,DC=com"});
        SettingsKey::SetList(L"userGroup", {L"CN=staff,OU=groups,DC=example,DC=com"});
        SettingsKey::SetNumber(L"offline_days", 7);
    };
    // SetUp has put alice and bob back. With them gone ben is the only entry, and an empty store
    // after a forget shows that he was removed.
    ASSERT_TRUE(RemoveOfflineStore());
    // Has to agree with configure value by value, since an entry made under other settings is
    // found but not used. The entry is written through the store's code, with no online logon.
    DirectoryIdentity domain;
    domain.server = CopyWideText(L"127.0.0.1");
    domain.baseDn = CopyWideText(L"DC=example,DC=com");
    domain.userContainer = CopyWideText(L"OU=people,DC=example,DC=com");
    domain.schema = CopyWideText(L"ad");
    ASSERT_TRUE(AddCachedEntry(domain, L"CN=ben,OU=people,DC=example,DC=com", L"ben", L"ben-pw", OfflineClockNow()));
    ASSERT_TRUE(ChangeCachedEntry(L"ben", [](OfflineEntry &entry) {
        entry.principalName = CopyWideText(L"benjamin@example.com");
        // configure lists this group as userGroup0. Without it explain would refuse ben, as none
        // of his cached groups would be in either list.
        entry.groups.Add(CopyWideText(L"CN=staff,OU=groups,DC=example,DC=com"));
    }));
    const std::string made = StoreBytes();
    const struct {
        const wchar_t *arguments;
        std::string password;
        unsigned long exitCode;
        const char *said;
    } cases[] = {
        {L"explain EXAMPLE\\ben", "ben-pw\n", 0,
         "  cached entry's principal name: benjamin@example.com\n  made: "},
        {L"explain benjamin@example.com", "ben-pw\n", 0, "decision: allowed by the cached entry, no server answering: "
                                                         "a cached group matches userGroup0\n"},
        {L"explain ben@example.com", "ben-pw\n", 0, "decision: allowed by the cached entry"},
        {L"explain ben@other.example", "ben-pw\n", 2, "  offline cache: no cached entry made under these settings"},
        {L"explain OTHER\\ben", "ben-pw\n", 2,
         "  offline cache: the name names another domain: no entry is looked up by it: the connection error stands\n"},
        {L"offline list", "", 0, "  account name: ben\n  principal name: benjamin@example.com\n"},
        {L"offline forget EXAMPLE\\ben", "", 0, "forgotten: CN=ben,OU=people,DC=example,DC=com (made under server "
                                               "\"127.0.0.1\", base_dn \"DC=example,DC=com\", user_container "
                                               "\"OU=people,DC=example,DC=com\", schema \"ad\")\n"},
        {L"offline forget example.com\\BEN", "", 0, "forgotten: CN=ben,OU=people,DC=example,DC=com ("},
        {L"offline forget benjamin@example.com", "", 0, "forgotten: CN=ben,OU=people,DC=example,DC=com ("},
        {L"offline forget ben@example.com", "", 0, "forgotten: CN=ben,OU=people,DC=example,DC=com ("},
        {L"offline forget ben@other.example", "", 1, "corvane-admin: no cached entry is found by \"ben@other.example\""},
        {L"offline forget OTHER\\ben", "", 1,
         "corvane-admin: the name names another domain, or nothing: no cached entry is found by it\n"},
    };
    for (const auto &c : cases) {
        // SetUp is not used here, as it would bring back alice and bob. A successful forget
        // empties the store, so ben is written back for the next case.
        WriteStoreBytes(made);
        configure();
        const AdminRun run = RunAdmin(c.arguments, c.password);
        const std::string what = Utf8(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << what << "\n" << run.output;
        ExpectOutputHolds(run, {c.said}, what);
        // Empty is expected just when a forget succeeded. explain and offline list leave ben in
        // place even with exit status 0, and so does a forget that finds nothing, with status 1.
        EXPECT_EQ(ReadCachedUsers().empty(), c.exitCode == 0 && what.find("forget") != std::string::npos) << what;
    }
}

// check's lines of the cache's settings, each with its default and range, against a server that
// answers; a value Corvane cannot take refuses every logon, and check skips the live part.
TEST_F(OfflineCacheTest, CheckReportsTheCachesSettings)
{
    const struct {
        const char *what;
        void (*configure)();
        // Warnings leave it at 0. For offline_days and offline_attempts the number 0 is in range
        // and turns the cache off, while offline_users has to be at least 1 and gives a problem.
        unsigned long exitCode;
        std::vector<std::string> texts;
    } cases[] = {
        {"the cache off", [] { SettingsKey::Delete(L"offline_days"); }, 0,
         {"  offline_days: 0, the default (days a cached entry is used: 1 to 365; 0: no offline cache)\n",
          "!offline_users", "!offline_attempts", "no problems\n"}},
        {"on, without tls", [] {}, 0,
         {"  offline_days: 7 (days a cached entry is used: 1 to 365; 0: no offline cache)\n"
          "  offline_users: 10, the default (users kept: 1 to 50)\n"
          "  offline_attempts: 5, the default (wrong passwords in a row a cached user may give; 0: no cached logon)\n",
          "  warning: offline_days: set without tls: each cached verifier is made from a password that crossed the "
          "network in clear text: set tls (starttls or ldaps)\n",
          "no problems\n"}},
        {"on, with StartTLS", [] {
             // Port and tls change together, as TlsPort is where these tests have StartTLS
             // accepted. With tls set, the warning about verifiers made from clear-text passwords
             // must go.
             SettingsKey::SetText(L"port", std::to_wstring(TlsPort()));
             SettingsKey::SetText(L"tls", L"starttls");
         }, 0, {"  offline_days: 7 (", "!warning: offline_days", "no problems\n"}},
        {"every value set", [] {
             // The highest number of users allowed, so check has to accept it, where 51 is a
             // problem.
             SettingsKey::SetNumber(L"offline_users", 50);
             SettingsKey::SetNumber(L"offline_attempts", 1);
         }, 0, {"  offline_users: 50 (", "  offline_attempts: 1 ("}},
        {"offline_days past a year", [] { SettingsKey::SetNumber(L"offline_days", 366); }, 1,
         {"  problem: offline_days: 366: out of range (a REG_DWORD of days, 0 to 365): every logon is refused with "
          "\"Error connecting to server\"\n",
          "live:\n  skipped: with the settings above Corvane opens no session\n", "\n1 problem\n"}},
        {"offline_days as text", [] { SettingsKey::SetText(L"offline_days", L"7"); }, 1,
         {"  problem: offline_days: not understood (a REG_DWORD of days, 0 to 365): stored as REG_SZ, 4 bytes, which "
          "Corvane does not read: every logon is refused with \"Error connecting to server\": store a REG_DWORD\n",
          "live:\n  skipped", "\n1 problem\n"}},
        {"no user kept", [] { SettingsKey::SetNumber(L"offline_users", 0); }, 1,
         {"  problem: offline_users: 0: out of range (a REG_DWORD of users, 1 to 50)", "\n1 problem\n"}},
        {"more users than the store keeps", [] { SettingsKey::SetNumber(L"offline_users", 51); }, 1,
         {"  problem: offline_users: 51: out of range", "\n1 problem\n"}},
        {"offline_attempts as a binary", [] { SettingsKey::SetBytes(L"offline_attempts", {5, 0, 0, 0}); }, 1,
         {"  problem: offline_attempts: not understood (a REG_DWORD of wrong passwords): stored as REG_BINARY, 4 "
          "bytes",
          "\n1 problem\n"}},
        {"no attempt allowed", [] { SettingsKey::SetNumber(L"offline_attempts", 0); }, 0,
         {"  warning: offline_attempts: 0: no cached logon at all: nothing is cached or read\n",
          "!warning: offline_days", "no problems\n"}},
        {"values left behind with the cache off", [] {
             // With the cache off its other values are not read, so text where a number belongs is
             // just a warning. With the cache on, a value of the wrong type refuses every logon.
             SettingsKey::SetNumber(L"offline_days", 0);
             SettingsKey::SetText(L"offline_users", L"ten");
         }, 0,
         {"  offline_days: 0 (days", "  warning: offline_users: read only with offline_days set: ignored\n",
          "!not a setting Corvane reads", "no problems\n"}},
    };
    for (const auto &c : cases) {
        // check needs a server that answers, so the closed port from SetUp is replaced. The case's
        // own change comes last, or the settings stored here would overwrite it.
        ConfigureCache(LdapPort());
        SettingsKey::ListAdminsStaffAndDevelopers();
        c.configure();
        const AdminRun run = RunAdmin(L"check");
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what << "\n" << run.output;
        ExpectOutputHolds(run, c.texts, c.what);
    }
}

} // namespace
