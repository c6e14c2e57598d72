// The holders of passwords wipe them: the search account's decrypted text before its release, a
// line read from standard input (and the byte buffer it was read through) when it goes.
#include "read_secret.h"
#include "search_account.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>

namespace {

// What the stand-in release saw: it looks at the bytes while they are still ours, then frees them.
struct Released {
    int count = 0;
    int allZero = 0;
    DWORD bytes = 0;
};
Released g_released;
DWORD g_bytes = 0;

HLOCAL WINAPI RecordingRelease(HLOCAL memory)
{
    const BYTE *bytes = static_cast<const BYTE *>(memory);
    bool zero = true;
    for (DWORD i = 0; i < g_bytes; ++i)
        zero = zero && bytes[i] == 0;
    ++g_released.count;
    g_released.allZero += zero;
    return LocalFree(memory);
}

// A LocalAlloc'd UTF-16 password, as DPAPI hands one over.
SecretText HeldPassword()
{
    const WCHAR text[] = L"\u043f\u0430\u0440\u043e\u043b\u044c-olga";
    g_bytes = sizeof text;
    BYTE *data = static_cast<BYTE *>(LocalAlloc(LMEM_FIXED, sizeof text));
    CopyMemory(data, text, sizeof text);
    return SecretText(data, sizeof text, RecordingRelease);
}

TEST(SecretTextTest, EveryReleaseGetsWipedBytes)
{
    const struct {
        const char *what;
        std::function<void()> run;
        int releases;
    } cases[] = {
        {"the holder ends", [] { SecretText held = HeldPassword(); }, 1},
        {"moved, then both end", [] {
             SecretText held = HeldPassword();
             SecretText moved = std::move(held);
         }, 1},
        {"assigned over", [] {
             SecretText held = HeldPassword();
             held = HeldPassword();
         }, 2},
        {"a copy, and the original", [] {
             SecretText held = HeldPassword();
             SecretText copy = held.Copy();
             EXPECT_STREQ(copy.get(), held.get()) << "the copy holds the same text";
             EXPECT_NE(copy.get(), held.get()) << "in memory of its own";
         }, 2},
    };
    for (const auto &c : cases) {
        g_released = {};
        c.run();
        EXPECT_EQ(g_released.count, c.releases) << c.what << ": each block released once";
        EXPECT_EQ(g_released.allZero, c.releases) << c.what << ": every byte zero when released";
    }
}

// Constructs a holder in storage of our own, fills it, ends it, and answers whether the storage is
// all zeros afterwards. The barriers keep the compiler from dropping the fill as a store to an
// object about to end, which would hide a holder that does not wipe.
template <typename Holder> bool StorageZeroAfterEnd(unsigned char fill)
{
    alignas(Holder) unsigned char storage[sizeof(Holder)];
    FillMemory(storage, sizeof storage, 0xA5);
    Holder *holder = new (storage) Holder;
    FillMemory(holder->data(), sizeof(*holder->get()) * Holder::kCount, fill);
    asm volatile("" : : "r"(storage) : "memory");
    holder->~Holder();
    asm volatile("" : : "r"(storage) : "memory");
    const volatile unsigned char *bytes = storage;
    for (size_t i = 0; i < sizeof storage; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

TEST(WipedBufferTest, StorageIsZeroWhenTheHolderEnds)
{
    const struct {
        const char *what;
        bool (*check)(unsigned char);
    } cases[] = {
        {"a password line", StorageZeroAfterEnd<SecretLine>},
        {"the bytes a pipe's line is read into", StorageZeroAfterEnd<WipedBuffer<char, 4096>>},
        {"a console's line with its line end", StorageZeroAfterEnd<WipedBuffer<WCHAR, 1026>>},
    };
    for (const auto &c : cases) {
        EXPECT_TRUE(c.check(0x5A)) << c.what;
        EXPECT_TRUE(c.check(0xFF)) << c.what;
    }
}

TEST(WipedBufferTest, ALineHoldsTheMostAPasswordMayHave)
{
    EXPECT_EQ(SecretLine::kCount, 1024) << "1023 units and a terminator";
    SecretLine line;
    EXPECT_EQ(line.get()[0], 0) << "a new line is empty";
}

} // namespace
