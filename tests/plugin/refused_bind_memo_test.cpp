// The memo of the search account's refused bind, on its own: how long it holds, what names a
// bind. The real DLL's use of it is refused_bind_test.cpp.
#include "refused_bind_memo.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>

namespace {

BindFingerprint Fingerprint(const std::wstring &dn, const std::string &blob)
{
    BindFingerprint fingerprint;
    // The blob goes in with its length, so zero bytes inside it or at its end count.
    EXPECT_TRUE(FingerprintBind(dn.c_str(), reinterpret_cast<const BYTE *>(blob.data()),
                                static_cast<DWORD>(blob.size()), fingerprint));
    return fingerprint;
}

bool Same(const BindFingerprint &a, const BindFingerprint &b) { return memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0; }

const std::wstring kDn = L"cn=directory-reader,dc=example,dc=org";
// The length 8 is needed because the literal contains zero bytes; without it the string would stop
// after the first byte.
const std::string kBlob = std::string("\x01\x00\x00\x00\xd0\x8c\x9d\xdf", 8) + "encrypted bytes";

TEST(RefusedBindMemoTest, HoldsFifteenMinutesFromTheRefusal)
{
    EXPECT_EQ(kRefusedBindMemoMs, 15ull * 60 * 1000);
    // Far enough above zero that the case ten milliseconds earlier doesn't wrap round.
    const ULONGLONG refusedAt = 5'000'000;
    // The limit itself is outside: with the refusal at 5,000,000 the memo still holds at 5,899,999
    // and no longer at 5,900,000. For a clock behind the refusal an unsigned difference would wrap
    // to a huge age, so that case expects a refusal with age 0.
    const struct {
        const char *what;
        ULONGLONG now;
        bool refused;
        ULONGLONG ago;
    } cases[] = {
        {"at once", refusedAt, true, 0},
        {"a second later", refusedAt + 1000, true, 1000},
        {"the last millisecond", refusedAt + kRefusedBindMemoMs - 1, true, kRefusedBindMemoMs - 1},
        {"fifteen minutes later", refusedAt + kRefusedBindMemoMs, false, kRefusedBindMemoMs},
        {"a day later", refusedAt + 24ull * 3600 * 1000, false, 24ull * 3600 * 1000},
        {"a clock read before another logon's refusal", refusedAt - 10, true, 0},
    };
    const BindFingerprint refused = Fingerprint(kDn, kBlob);
    for (const auto &c : cases) {
        // Remembered anew for each case, so no result depends on what an earlier lookup did to the
        // memo.
        RememberRefusedBind(refused, refusedAt);
        // No case expects this value, so an age left unwritten fails the test, also where the bind
        // is no longer refused.
        ULONGLONG ago = ~0ull;
        EXPECT_EQ(WasBindRefused(refused, c.now, &ago), c.refused) << c.what;
        EXPECT_EQ(ago, c.ago) << c.what;
    }
}

TEST(RefusedBindMemoTest, OnlyTheSameDnAndStoredBlobAreRefused)
{
    // In the last case the DN loses its final g and the blob gains that letter's two UTF-16 bytes
    // in front. Simply joined, DN and blob would be the same bytes as before, so the fingerprint
    // has to mark where one ends.
    const struct {
        const char *what;
        std::wstring dn;
        std::string blob;
        bool refused;
    } cases[] = {
        {"the same DN and blob", kDn, kBlob, true},
        {"another blob: the password stored again", kDn, kBlob.substr(0, kBlob.size() - 1) + "t", false},
        {"a blob one byte longer", kDn, kBlob + '\0', false},
        {"another bind_dn", L"cn=other-reader,dc=example,dc=org", kBlob, false},
        {"bind_dn in other letter case", L"CN=directory-reader,dc=example,dc=org", kBlob, false},
        {"the DN's last unit moved into the blob", kDn.substr(0, kDn.size() - 1),
         std::string("g\0", 2) + kBlob, false},
    };
    const ULONGLONG now = 7'000'000;
    for (const auto &c : cases) {
        RememberRefusedBind(Fingerprint(kDn, kBlob), now);
        // One millisecond later is well within the memo's time, so only the fingerprint can decide
        // the outcome.
        EXPECT_EQ(WasBindRefused(Fingerprint(c.dn, c.blob), now + 1), c.refused) << c.what;
    }
    EXPECT_TRUE(Same(Fingerprint(kDn, kBlob), Fingerprint(kDn, kBlob))) << "the same bind, the same fingerprint";
}

TEST(RefusedBindMemoTest, TheLastRefusalIsTheOneKept)
{
    const BindFingerprint first = Fingerprint(kDn, kBlob), second = Fingerprint(kDn, kBlob + "x");
    RememberRefusedBind(first, 1000);
    RememberRefusedBind(second, 2000);
    EXPECT_TRUE(WasBindRefused(second, 2000));
    // The first refusal is only 1000 ms old here and would still hold by time alone, so a false
    // answer shows it was replaced.
    EXPECT_FALSE(WasBindRefused(first, 2000)) << "one machine, one search account: a new password replaces it";
}

} // namespace
