// The offline store through its real file in the prefix's ProgramData: the format's round trip
// and its strict reading, every way the file can be damaged, the lock across threads and
// processes, reads during writes, and writers killed at any point of a write. Each test starts
// with no store and leaves none.
#include "beside_program.h"
#include "file_bytes.h"
#include "machine_protection.h"
#include "offline_store.h"
#include "offline_store_folder.h"
#include "offline_test_entries.h"
#include "sha256.h"

#include <gtest/gtest.h>

#include <string.h>

#include <atomic>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::string;

std::unique_ptr<OfflineEntries> NewEntries() { return std::make_unique<OfflineEntries>(); }

// A failed lookup is recorded as a test failure, yet the path is still returned, so the caller
// goes on with whatever paths holds.
std::wstring StorePath()
{
    OfflineStorePaths paths;
    EXPECT_TRUE(GetOfflineStorePaths(paths));
    return paths.store;
}

// ASSERT_TRUE needs a void function, and its failure returns from this helper alone: the calling
// test is marked failed but runs on.
void PutFile(const std::wstring &path, const Bytes &bytes) { ASSERT_TRUE(PutFileBytes(path, bytes)); }

// The digest comes back as raw bytes, not as hex text, so it can be appended straight to the
// content it covers.
Bytes Sha256(const Bytes &bytes)
{
    const BytePiece piece{bytes.data(), static_cast<DWORD>(bytes.size())};
    BYTE digest[kSha256Bytes];
    EXPECT_TRUE(Sha256Of(&piece, 1, digest));
    return Bytes(reinterpret_cast<char *>(digest), kSha256Bytes);
}

// The value's bytes as they lie in memory, low byte first on Windows: Dword(1) is 01 00 00 00.
Bytes Dword(DWORD value) { return Bytes(reinterpret_cast<const char *>(&value), sizeof value); }

// The length is passed along with the pointer because the text is full of zero bytes, at which a C
// string would end. A refusal by the serializer fails the test and gives an empty string.
Bytes Clear(const OfflineEntries &entries)
{
    OfflineBytes clear;
    EXPECT_TRUE(SerializeOfflineEntries(entries, clear));
    return clear ? Bytes(reinterpret_cast<char *>(clear.data()), clear.bytes()) : Bytes();
}

// Lets a test put content of its own inside a genuine protected blob, so that the protection opens
// and what lies beneath it is what gets judged.
Bytes Protected(const Bytes &clear)
{
    const WipedBlock blob = ProtectForMachine(reinterpret_cast<const BYTE *>(clear.data()),
                                              static_cast<DWORD>(clear.size()), L"test");
    EXPECT_TRUE(blob);
    return blob ? Bytes(reinterpret_cast<char *>(blob.data()), blob.bytes()) : Bytes();
}

// The file's frame around a blob, as offline_store_file.cpp describes it.
Bytes Framed(const Bytes &blob, DWORD version = 1)
{
    // Eight bytes of magic, four of version, four of blob length, then the blob and a 32-byte hash
    // of all that precedes it. The blob thus starts at offset 16 and the file is 48 bytes longer
    // than the blob; the damage test cuts by these numbers.
    const Bytes framed = "CORVSTOR" + Dword(version) + Dword(static_cast<DWORD>(blob.size())) + blob;
    return framed + Sha256(framed);
}

// Entries are compared by position, so a change of order fails as well. A differing count ends the
// comparison first, before At could be asked for an index one of the lists lacks.
void ExpectSameEntries(const OfflineEntries &expected, const OfflineEntries &actual, const char *where)
{
    ASSERT_EQ(actual.Count(), expected.Count()) << where;
    for (ULONG i = 0; i < expected.Count(); ++i)
        EXPECT_TRUE(SameEntry(expected.At(i), actual.At(i))) << where << ": entry " << i;
}

// Texts beyond ASCII (two-, three- and four-byte UTF-8), none beside empty, the longest text,
// no groups and the most groups, the extreme counts and times.
void FillVaried(OfflineEntries &entries)
{
    // Clearing first lets the same list be filled again, and makes two lists filled here equal
    // entry by entry.
    entries.Clear();
    OfflineEntry olga = TestEntry(L"\u043e\u043b\u044c\u0433\u0430", 3, 133500000000000000ull);
    olga.directory.schema = CopyWideTextOf(L"ad");
    olga.principalName = CopyWideTextOf(L"\u043e\u043b\u044c\u0433\u0430@example.org");
    OfflineEntry wei = TestEntry(L"\u5f20\u4f1f\U0001F600", 0, 1);
    // An empty text, not an absent one: the two must still differ after the round trip.
    wei.directory.userContainer = CopyWideTextOf(L"");
    OfflineEntry many = TestEntry(L"many", kMaxOfflineGroups, ~0ull);
    // The limit counts the bytes of two-byte units: 2,048 bytes are 1,024 units. Each of these
    // letters is one unit here but would be two bytes in UTF-8.
    many.userDn = CopyWideTextOf(std::wstring(kMaxOfflineTextBytes / 2, L'\u00e9'));
    many.wrongPasswords = 0xFFFFFFFF;
    many.verifier.iterations = kVerifierMaxIterations;
    entries.Add(std::move(olga));
    entries.Add(std::move(wei));
    entries.Add(std::move(many));
}

class OfflineStoreTest : public ::testing::Test {
protected:
    // What an interrupted run left is removed first, and the read then proves the removal worked.
    // A surviving store would otherwise pass for one written by the test.
    void SetUp() override
    {
        RemoveOfflineStoreAndFolders();
        ASSERT_EQ(ReadOfflineStore(*NewEntries()), OfflineStoreState::Missing) << "a store left by another test";
    }
    void TearDown() override { RemoveOfflineStoreAndFolders(); }
};

TEST_F(OfflineStoreTest, EntriesComeBackAsWritten)
{
    // The expected list is filled on its own rather than copied or reused from the written one, so
    // a write that altered its argument would show up.
    auto written = NewEntries(), expected = NewEntries(), parsed = NewEntries(), read = NewEntries();
    FillVaried(*written);
    FillVaried(*expected);
    const Bytes clear = Clear(*written);
    // The format is tried in memory before the file comes into play, which tells a fault in the
    // format from one in the protection, the frame or the file handling.
    ASSERT_TRUE(ParseOfflineEntries(reinterpret_cast<const BYTE *>(clear.data()), static_cast<DWORD>(clear.size()),
                                    *parsed));
    ExpectSameEntries(*expected, *parsed, "in the clear");

    ASSERT_TRUE(WriteOfflineStore(*written));
    ASSERT_EQ(ReadOfflineStore(*read), OfflineStoreState::Read);
    ExpectSameEntries(*expected, *read, "through the file");

    // A store without entries is still a store: it reads as Read, not Missing. The list is filled
    // beforehand so that a count of 0 shows the read replaced its content instead of leaving it
    // alone.
    written->Clear();
    ASSERT_TRUE(WriteOfflineStore(*written));
    FillVaried(*read);
    EXPECT_EQ(ReadOfflineStore(*read), OfflineStoreState::Read) << "a store of no entries";
    EXPECT_EQ(read->Count(), 0u);
}

TEST(OfflineFormatTest, WhatParseWouldRefuseIsNeverSerialized)
{
    // Each change is made to an otherwise valid entry with one group, so the outcome rests on that
    // change. Limits come in pairs, the last value accepted and the first refused; both ends of
    // the iteration range are inclusive.
    const struct {
        const char *what;
        std::function<void(OfflineEntry &)> change;
        bool serializes;
    } cases[] = {
        {"a text of 1024 units", [](OfflineEntry &e) { e.accountName = CopyWideTextOf(std::wstring(1024, L'a')); }, true},
        {"a text of 1025 units", [](OfflineEntry &e) { e.accountName = CopyWideTextOf(std::wstring(1025, L'a')); }, false},
        {"a group DN of 1025 units", [](OfflineEntry &e) { e.groups.Add(CopyWideTextOf(std::wstring(1025, L'g'))); }, false},
        {"1,000 groups", [](OfflineEntry &e) { e = TestEntry(L"wide", kMaxOfflineGroups, 5); }, true},
        {"1,001 groups", [](OfflineEntry &e) {
             e = TestEntry(L"wide", kMaxOfflineGroups, 5);
             e.groups.Add(CopyWideTextOf(L"cn=one-more"));
         }, false},
        {"the least count", [](OfflineEntry &e) { e.verifier.iterations = kVerifierIterations; }, true},
        {"one fewer", [](OfflineEntry &e) { e.verifier.iterations = kVerifierIterations - 1; }, false},
        {"no verifier at all", [](OfflineEntry &e) { e.verifier = PasswordVerifier(); }, false},
        {"the most", [](OfflineEntry &e) { e.verifier.iterations = kVerifierMaxIterations; }, true},
        {"one more", [](OfflineEntry &e) { e.verifier.iterations = kVerifierMaxIterations + 1; }, false},
    };
    for (const auto &c : cases) {
        auto entries = NewEntries(), parsed = NewEntries();
        OfflineEntry entry = TestEntry(L"case", 1, 1);
        c.change(entry);
        entries->Add(std::move(entry));
        OfflineBytes clear;
        EXPECT_EQ(SerializeOfflineEntries(*entries, clear), c.serializes) << c.what;
        // A refusal must also leave the buffer empty, or a caller that looks at the buffer could
        // take a half-made text for a whole one.
        EXPECT_EQ(static_cast<bool>(clear), c.serializes) << c.what;
        // The other half of the agreement: whatever the serializer lets through, the parser has to
        // accept, or a store could be written that can't be read back.
        if (clear) {
            EXPECT_TRUE(ParseOfflineEntries(clear.data(), clear.bytes(), *parsed)) << c.what;
        }
    }

    // The limit on users is kept by the list itself: Add takes fifty entries, returns false for
    // the next and leaves the count where it was.
    auto full = NewEntries();
    for (ULONG i = 0; i < kMaxOfflineUsers; ++i)
        EXPECT_TRUE(full->Add(TestEntry(L"user" + std::to_wstring(i), 1, i + 1)));
    EXPECT_FALSE(full->Add(TestEntry(L"one-more", 1, 1))) << "past kMaxOfflineUsers";
    EXPECT_EQ(full->Count(), kMaxOfflineUsers);
}

// The clear text built by hand, as offline_store_format.cpp describes it, each field open to
// what Serialize never writes.
Bytes TextField(const std::wstring &text)
{
    // The length is in bytes and no terminator follows: L"olga" becomes the number 8 and then
    // eight bytes.
    return Dword(static_cast<DWORD>(text.size() * 2)) + Bytes(reinterpret_cast<const char *>(text.data()), text.size() * 2);
}

// The defaults describe one valid entry, and a case overrides what it wants wrong. The count in
// the header and the number of entries really written are separate fields, so that the header can
// claim 2 entries where 1 follows.
struct Shape {
    Bytes magic = "CORVENTS";
    DWORD version = 1, count = 1, entries = 1;
    Bytes userDn = TextField(L"uid=olga,ou=people,dc=example,dc=org");
    DWORD groupCount = 1;
    Bytes group = TextField(L"cn=staff,ou=groups,dc=example,dc=org");
    DWORD iterations = kVerifierIterations;
    Bytes after; // past the last entry
    bool hashed = true;
};

Bytes Built(const Shape &shape)
{
    // This length marks a text that is absent, and no bytes follow it. A length of 0 would be a
    // text that is present but empty.
    const Bytes none = Dword(0xFFFFFFFF);
    Bytes entry = TextField(L"ldap1.example.org") + TextField(L"ou=groups,dc=example,dc=org") + none + none +
                  shape.userDn + TextField(L"olga") + none + Dword(shape.groupCount);
    // The cap keeps the built text small should a case claim a huge number of groups. The present
    // cases stay under it, at 1,001 at most, so their claimed and written numbers agree.
    for (DWORD i = 0; i < shape.groupCount && i < 2000; ++i)
        entry += shape.group;
    // After the groups come the time in eight bytes, the wrong passwords counted, the iterations,
    // and the salt and hash of the verifier. The filler values are arbitrary: the parser checks
    // the range of the iterations but can't judge a salt or a hash.
    entry += Bytes(8, '\x07') + Dword(0) + Dword(shape.iterations) + Bytes(kVerifierSaltBytes + kVerifierHashBytes, 's');
    Bytes content = shape.magic + Dword(shape.version) + Dword(shape.count);
    for (DWORD i = 0; i < shape.entries; ++i)
        content += entry;
    content += shape.after;
    // The hash is taken after the change has been built in, so it matches even a malformed text.
    // The refusal then has to come from the check of the field itself and not from the hash.
    return shape.hashed ? content + Sha256(content) : content;
}

TEST(OfflineFormatTest, ParseTakesOnlyWhatSerializeWrites)
{
    // Acceptable extremes stand beside the refused ones, such as 1,000 groups beside 1,001, so a
    // parser that was merely too strict would fail here too.
    const struct {
        const char *what;
        std::function<void(Shape &)> change;
        bool parses;
    } cases[] = {
        {"as Serialize writes it", [](Shape &) {}, true},
        {"another magic", [](Shape &s) { s.magic = "CORVENTX"; }, false},
        {"version 2", [](Shape &s) { s.version = 2; }, false},
        {"version 0", [](Shape &s) { s.version = 0; }, false},
        {"51 entries", [](Shape &s) { s.count = s.entries = kMaxOfflineUsers + 1; }, false},
        {"a count of 2 before one entry", [](Shape &s) { s.count = 2; }, false},
        {"a count of 0 before one entry", [](Shape &s) { s.count = 0; }, false},
        {"a text of 2,048 bytes", [](Shape &s) { s.userDn = TextField(std::wstring(1024, L'u')); }, true},
        {"a text of 2,050 bytes", [](Shape &s) { s.userDn = TextField(std::wstring(1025, L'u')); }, false},
        {"a text of an odd length", [](Shape &s) { s.userDn = Dword(3) + "abc"; }, false},
        {"a text longer than what is left", [](Shape &s) { s.userDn = Dword(2000) + "ab"; }, false},
        {"a length near 4 GB", [](Shape &s) { s.userDn = Dword(0xFFFFFFFE) + "ab"; }, false},
        {"a zero unit inside a text", [](Shape &s) { s.userDn = TextField(std::wstring(L"uid=a\0b", 7)); }, false},
        {"1,000 groups", [](Shape &s) { s.groupCount = kMaxOfflineGroups; }, true},
        {"1,001 groups", [](Shape &s) { s.groupCount = kMaxOfflineGroups + 1; }, false},
        {"a group of no DN", [](Shape &s) { s.group = Dword(0xFFFFFFFF); }, false},
        {"a count of 1 iteration", [](Shape &s) { s.iterations = 1; }, false},
        {"a count past the most", [](Shape &s) { s.iterations = kVerifierMaxIterations + 1; }, false},
        {"a byte after the last entry", [](Shape &s) { s.after = "x"; }, false},
        {"no hash", [](Shape &s) { s.hashed = false; }, false},
    };
    for (const auto &c : cases) {
        Shape shape;
        c.change(shape);
        const Bytes bytes = Built(shape);
        auto entries = NewEntries();
        // An entry is there before the parse, so the count shows that a refusal empties the list
        // as well. A caller that ignored the result would find no stale or half-read entries.
        entries->Add(TestEntry(L"left-over", 1, 1));
        EXPECT_EQ(ParseOfflineEntries(reinterpret_cast<const BYTE *>(bytes.data()), static_cast<DWORD>(bytes.size()),
                                      *entries),
                  c.parses)
            << c.what;
        EXPECT_EQ(entries->Count(), c.parses ? shape.count : 0u) << c.what;
    }
    auto entries = NewEntries();
    Bytes bytes = Built(Shape());
    // The last byte belongs to the hash, so the content stays valid and a single wrong bit in the
    // hash has to be enough for a refusal.
    bytes[bytes.size() - 1] ^= 1;
    EXPECT_FALSE(ParseOfflineEntries(reinterpret_cast<const BYTE *>(bytes.data()), static_cast<DWORD>(bytes.size()),
                                     *entries))
        << "the hash of other bytes";
    EXPECT_FALSE(ParseOfflineEntries(nullptr, 0, *entries)) << "no bytes";
}

// Every byte changed in turn, cut short, lengthened, another file, another version, and layers
// each of which only the next check refuses.
TEST_F(OfflineStoreTest, ADamagedStoreReadsAsEmptyAndSaysWhatIsWrong)
{
    auto entries = NewEntries();
    entries->Add(TestEntry(L"olga", 2, 7));
    ASSERT_TRUE(WriteOfflineStore(*entries));
    const std::wstring store = StorePath();
    const Bytes good = FileBytes(store);
    // The cuts below go up to offset 48 and subtract 48 from the size; on a shorter file the
    // unsigned subtraction could wrap around.
    ASSERT_GT(good.size(), 100u);

    struct Case {
        std::string what;
        Bytes bytes;
        OfflineStoreState state;
    };
    std::vector<Case> cases;
    // The magic and the version: a file that is not this version of a store.
    for (size_t i = 0; i < good.size(); ++i) {
        Bytes flipped = good;
        // Flipping all eight bits guarantees a different value whatever the byte was. Offsets 0 to
        // 11 are the magic and the version, hence Foreign; from 12 on the file claims to be a
        // store and is damaged, hence Corrupt.
        flipped[i] ^= 0xFF;
        cases.push_back({"byte " + std::to_string(i) + " changed", flipped,
                         i < 12 ? OfflineStoreState::Foreign : OfflineStoreState::Corrupt});
    }
    // The lengths sit on and around the edges of the frame: 8 ends the magic, 12 the version, 16
    // the length field, and 48 is a frame around an empty blob. A file cut inside the magic, or an
    // empty one, counts as Corrupt and not as Foreign.
    for (size_t length : {size_t(0), size_t(1), size_t(7), size_t(8), size_t(11), size_t(12), size_t(15),
                          size_t(16), size_t(47), size_t(48), good.size() / 2, good.size() - 32, good.size() - 1})
        cases.push_back({"cut at " + std::to_string(length), good.substr(0, length), OfflineStoreState::Corrupt});
    cases.push_back({"one byte added", good + '\0', OfflineStoreState::Corrupt});
    // The file still ends in a proper-looking hash, but its size no longer agrees with the blob
    // length in the header.
    cases.push_back({"a second hash added", good + good.substr(good.size() - 32), OfflineStoreState::Corrupt});
    cases.push_back({"a text file", "[Corvane]\r\nnot a store\r\n", OfflineStoreState::Foreign});
    cases.push_back({"zeros of the store's length", Bytes(good.size(), '\0'), OfflineStoreState::Foreign});
    // Skips the 16 bytes of header and leaves out the 32 of the hash: a store of 300 bytes would
    // give a blob of 252.
    const Bytes blob = good.substr(16, good.size() - 48);
    // The hash is right for the changed version, so the version number is all there is to object
    // to.
    cases.push_back({"version 2, framed whole", Framed(blob, 2), OfflineStoreState::Foreign});
    // Shows that a frame built here is accepted around a genuine blob. Without it, the other
    // framed cases could be refused for a mistake in Framed and still pass.
    cases.push_back({"the frame made again: the control", Framed(blob), OfflineStoreState::Read});
    cases.push_back({"a frame around no DPAPI blob", Framed(Bytes(blob.size(), 'b')), OfflineStoreState::Corrupt});
    cases.push_back({"a DPAPI blob of bytes not in the format", Framed(Protected("not entries")),
                     OfflineStoreState::Corrupt});
    // Frame and protection are both intact around this text, which leaves the refusal to the
    // parser.
    Bytes clear = Clear(*entries);
    clear[clear.size() / 2] ^= 1;
    cases.push_back({"a DPAPI blob of the clear text with one byte changed", Framed(Protected(clear)),
                     OfflineStoreState::Corrupt});

    for (const Case &c : cases) {
        PutFile(store, c.bytes);
        auto read = NewEntries();
        // As with the parser, the list starts with an entry of its own: any state but Read has to
        // leave it empty. The one entry expected after a good read is the store's, not this one.
        read->Add(TestEntry(L"left-over", 1, 1));
        const OfflineStoreState state = ReadOfflineStore(*read);
        EXPECT_EQ(static_cast<int>(state), static_cast<int>(c.state)) << c.what;
        EXPECT_EQ(read->Count(), state == OfflineStoreState::Read ? 1u : 0u) << c.what;
    }
}

TEST_F(OfflineStoreTest, AFileTooLargeOrOfSeveralNamesIsNotRead)
{
    auto entries = NewEntries();
    ASSERT_TRUE(WriteOfflineStore(*entries));
    const std::wstring store = StorePath();
    const Bytes good = FileBytes(store);

    // The size limit is inclusive. A file of exactly that size is opened and judged by its
    // content, where zeros are no magic; one byte more is refused for its size.
    PutFile(store, Bytes(kMaxOfflineStoreBytes, '\0'));
    EXPECT_EQ(ReadOfflineStore(*entries), OfflineStoreState::Foreign) << "the largest store read is read";
    PutFile(store, Bytes(kMaxOfflineStoreBytes + 1, '\0'));
    EXPECT_EQ(ReadOfflineStore(*entries), OfflineStoreState::TooLarge);

    // Whoever made the second name could change the store through it.
    PutFile(store, good);
    ASSERT_EQ(ReadOfflineStore(*entries), OfflineStoreState::Read);
    OfflineStorePaths paths;
    ASSERT_TRUE(GetOfflineStorePaths(paths));
    // A hard link has to lie on the same volume as its file, so the second name goes into the
    // store's own vendor folder.
    const std::wstring second = std::wstring(paths.vendor) + L"\\second-name.dat";
    ASSERT_TRUE(CreateHardLinkW(second.c_str(), store.c_str(), nullptr));
    EXPECT_EQ(ReadOfflineStore(*entries), OfflineStoreState::Untrusted);
    EXPECT_TRUE(DeleteFileW(second.c_str()));
    // Deleting the second name leaves the file and its content in place. With one name again it is
    // read, so the refusal was about the number of names and not about anything in the file.
    EXPECT_EQ(ReadOfflineStore(*entries), OfflineStoreState::Read);

    EXPECT_TRUE(DeleteFileW(store.c_str()));
    EXPECT_EQ(ReadOfflineStore(*entries), OfflineStoreState::Missing) << "the folders there, no store";
}

// The test's own handle on a run of offline_store_writer.exe, ended when the test ends.
class WriterRun {
public:
    explicit WriterRun(const std::wstring &arguments)
    {
        // The program's path is quoted because it may contain spaces. CreateProcessW may write
        // into the command line it is given, hence the writable string and not a literal.
        std::wstring command = L"\"" + BesideThisProgram(L"offline_store_writer.exe") + L"\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        started_ = CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                  &process_);
        EXPECT_TRUE(started_) << "offline_store_writer.exe, error " << GetLastError();
    }
    // A test that stops early at an ASSERT still ends its writer here, before TearDown removes the
    // store the writer might be using. The kill needs the process handle, so the handles are
    // closed after it.
    ~WriterRun()
    {
        if (started_) {
            Kill();
            CloseHandle(process_.hThread);
            CloseHandle(process_.hProcess);
        }
    }
    WriterRun(const WriterRun &) = delete;
    WriterRun &operator=(const WriterRun &) = delete;

    void Kill()
    {
        if (started_ && WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(process_.hProcess, 0xDEAD);
            // TerminateProcess returns before the process is gone. The wait lets its handles close
            // first, so that a test which then looks at the lock or the files sees what the dead
            // process left. Killing a process that has ended does nothing.
            WaitForSingleObject(process_.hProcess, 10000);
        }
    }
    bool Running() const { return started_ && WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT; }
    // The exit code, or ~0 when it has not ended within `ms`.
    DWORD Exit(DWORD ms) const
    {
        // The same value is returned for a process that was never started, so a caller expecting 0
        // fails in that case as well.
        DWORD code = ~0ul;
        if (started_ && WaitForSingleObject(process_.hProcess, ms) == WAIT_OBJECT_0)
            GetExitCodeProcess(process_.hProcess, &code);
        return code;
    }

private:
    bool started_ = false;
    PROCESS_INFORMATION process_{};
};

TEST_F(OfflineStoreTest, TheLockHasOneHolderAcrossThreadsAndProcesses)
{
    {
        OfflineStoreLock held = OfflineStoreLock::Take(0);
        ASSERT_TRUE(held);
        bool otherThreadTook = true;
        // The flag starts as true, so the check below passes only if the attempt was made and
        // failed. The join comes before the flag is read, and a lock taken by mistake would be
        // released again at the end of the statement.
        std::thread([&] { otherThreadTook = static_cast<bool>(OfflineStoreLock::Take(100)); }).join();
        EXPECT_FALSE(otherThreadTook);

        // The second gives the process time to start and reach the lock. Had it failed or got past
        // the lock, it would have ended by now and Running would be false.
        WriterRun adder(L"add waiting 1");
        Sleep(1000);
        EXPECT_TRUE(adder.Running()) << "another process waits for the lock";
        EXPECT_EQ(ReadOfflineStore(*NewEntries()), OfflineStoreState::Missing) << "and writes nothing meanwhile";
        // Assigning an empty lock releases the held one in the middle of the block, while the
        // other process is still waiting.
        held = OfflineStoreLock();
        EXPECT_EQ(adder.Exit(20000), 0u) << "then takes it";
    }
    auto entries = NewEntries();
    ASSERT_EQ(ReadOfflineStore(*entries), OfflineStoreState::Read);
    EXPECT_EQ(entries->Count(), 1u);

    // A holder killed: the lock is abandoned, and taken.
    WriterRun holder(L"hold-lock");
    bool heldThere = false;
    for (int i = 0; i < 200 && !heldThere; ++i) {
        // The holder sends no signal, so its lock is detected by failing to take it. A probe that
        // succeeds is released at the end of the statement, which leaves the lock free for the
        // holder during the sleep; 200 rounds of 50 ms make the 10 s.
        heldThere = !OfflineStoreLock::Take(0);
        if (!heldThere)
            Sleep(50);
    }
    ASSERT_TRUE(heldThere) << "the other process took the lock within 10 s";
    holder.Kill();
    EXPECT_TRUE(OfflineStoreLock::Take(2000)) << "abandoned by a killed holder";
}

TEST_F(OfflineStoreTest, WritersInThreadsAndProcessesAtOnceLoseNoEntry)
{
    constexpr int kThreads = 8, kPerProcess = 4;
    // Held until every writer waits for it: they then all go at once.
    OfflineStoreLock start = OfflineStoreLock::Take(0);
    ASSERT_TRUE(start);
    WriterRun first(L"add first- " + std::to_wstring(kPerProcess)), second(L"add second- " + std::to_wstring(kPerProcess));
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            auto entries = NewEntries();
            OfflineStoreLock lock = OfflineStoreLock::Take(30000);
            // Whichever writer comes first finds no store, so Missing is a good start. A lock not
            // obtained is turned into a state that counts as a failure, and nothing is written
            // without it.
            const OfflineStoreState state = lock ? ReadOfflineStore(*entries) : OfflineStoreState::Unreadable;
            // Read, addition and write happen under one hold of the lock, which lasts until the
            // lambda returns. If it were released between read and write, two writers could start
            // from the same list and the later one would erase the other's entry.
            if ((state != OfflineStoreState::Read && state != OfflineStoreState::Missing) ||
                !entries->Add(TestEntry(L"thread-" + std::to_wstring(t), 2, t + 1)) || !WriteOfflineStore(*entries))
                ++failures;
        });
    }
    Sleep(1500);
    // Had either process ended already, it would not have competed with the others and the test
    // would prove less than it claims.
    EXPECT_TRUE(first.Running() && second.Running()) << "both processes wait for the lock";
    start = OfflineStoreLock();
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(first.Exit(60000), 0u);
    EXPECT_EQ(second.Exit(60000), 0u);

    auto entries = NewEntries();
    ASSERT_EQ(ReadOfflineStore(*entries), OfflineStoreState::Read);
    std::set<std::wstring> names;
    for (ULONG i = 0; i < entries->Count(); ++i)
        names.insert(entries->At(i).accountName.get());
    std::set<std::wstring> expected;
    for (int t = 0; t < kThreads; ++t)
        expected.insert(L"thread-" + std::to_wstring(t));
    for (int i = 0; i < kPerProcess; ++i) {
        expected.insert(L"first-" + std::to_wstring(i));
        expected.insert(L"second-" + std::to_wstring(i));
    }
    EXPECT_EQ(names, expected);
    // The set of names hides duplicates, so the count is compared too: 8 from the threads and 4
    // from each of the two processes, 16 in all.
    EXPECT_EQ(entries->Count(), expected.size()) << "each entry once";
}

// A reader holds the store open while a write's move comes: the move is refused meanwhile.
TEST_F(OfflineStoreTest, ReadsDuringWritesNeitherFailNorStopAWrite)
{
    auto entries = NewEntries();
    FillGeneration(*entries, 1);
    ASSERT_TRUE(WriteOfflineStore(*entries));
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0}, badReads{0};
    std::thread reader([&] {
        auto read = NewEntries();
        // Generation 1 is in place before the thread starts, so even the first read has to find a
        // store.
        ULONG last = 1;
        while (!stop) {
            // The reader takes no lock: a read has to succeed beside a write, and to show the
            // store from before or after it. A generation lower than the last one seen would mean
            // that an older store had come back.
            const OfflineStoreState state = ReadOfflineStore(*read);
            const ULONG generation = GenerationOf(*read);
            if (state != OfflineStoreState::Read || generation < last)
                ++badReads;
            last = generation;
            ++reads;
        }
    });
    for (ULONG k = 2; k <= 40; ++k) {
        FillGeneration(*entries, k);
        OfflineStoreLock lock = OfflineStoreLock::Take(5000);
        // EXPECT and not ASSERT: returning from the test while the reader is still joinable would
        // end the whole program through std::terminate.
        EXPECT_TRUE(lock && WriteOfflineStore(*entries)) << "generation " << k;
    }
    // Set before the join, since the reader loops until it sees the flag.
    stop = true;
    reader.join();
    EXPECT_EQ(badReads, 0);
    // More reads than the store had generations, as a sign that the reader was busy while the
    // writes went on.
    EXPECT_GT(reads, 40);
}

TEST_F(OfflineStoreTest, AWriterKilledAnywhereLeavesTheOldStoreOrTheNew)
{
    auto entries = NewEntries();
    FillGeneration(*entries, 1);
    ASSERT_TRUE(WriteOfflineStore(*entries));
    OfflineStorePaths paths;
    ASSERT_TRUE(GetOfflineStorePaths(paths));

    // A fixed seed repeats the same delays in each run, though where in a write a kill lands still
    // depends on the machine. The seed is printed with the failures for that reason.
    const unsigned seed = 20261221;
    std::mt19937 random(seed);
    std::uniform_int_distribution<DWORD> delayMs(30, 300);
    ULONG last = 1;
    int advanced = 0, killedMidWrite = 0;
    for (int round = 0; round < 40; ++round) {
        {
            WriterRun writer(L"write-loop");
            Sleep(delayMs(random));
            // A writer that had stopped on an error would leave a whole store behind, and the
            // round would pass without a kill having tested anything.
            ASSERT_TRUE(writer.Running()) << "round " << round << ": the writer ended by itself";
            writer.Kill();
        }
        // A pending file still there means the kill came after it was created and before it was
        // moved over the store. Leftovers are not cleared between rounds, so the next writer has
        // to cope with them.
        killedMidWrite += GetFileAttributesW(paths.pending) != INVALID_FILE_ATTRIBUTES;
        const OfflineStoreState state = ReadOfflineStore(*entries);
        ASSERT_EQ(static_cast<int>(state), static_cast<int>(OfflineStoreState::Read)) << "round " << round;
        const ULONG generation = GenerationOf(*entries);
        // Equal is allowed, because a kill may come before the writer has finished its first write
        // of the round.
        ASSERT_GE(generation, last) << "round " << round << ": a generation written whole, never an older one";
        advanced += generation > last;
        last = generation;
    }
    RecordProperty("generations", static_cast<int>(last));
    RecordProperty("killed_mid_write", killedMidWrite);
    // These two checks guard the test itself: without new generations, or without a kill in the
    // middle of a write, the rounds above would pass while showing little.
    EXPECT_GT(advanced, 10) << "the writer wrote in most rounds (seed " << seed << ")";
    EXPECT_GT(killedMidWrite, 0) << "some kills came between a new file and its move (seed " << seed << ")";
}

} // namespace
