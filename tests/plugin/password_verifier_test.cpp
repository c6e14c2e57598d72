// The verifier of a cached password: PBKDF2-HMAC-SHA256 over the password's exact UTF-8, checked
// against vectors computed elsewhere (Python's hashlib), and the counts a store may not lower.
// Each derivation costs about 0.8 s under Wine: the verifiers are made once.
#include "password_verifier.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>

namespace {

const WCHAR kPassword[] = L"correct horse battery";
const BYTE kFixedSalt[kVerifierSaltBytes] = {'0', '1', '2', '3', '4', '5', '6', '7',
                                             '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};

PasswordVerifier FixedVerifier(DWORD iterations, const char *hexHash)
{
    PasswordVerifier verifier;
    verifier.iterations = iterations;
    memcpy(verifier.salt, kFixedSalt, sizeof kFixedSalt);
    for (DWORD i = 0; i < kVerifierHashBytes; ++i)
        verifier.hash[i] = static_cast<BYTE>(std::stoul(std::string(hexHash + 2 * i, 2), nullptr, 16));
    return verifier;
}

bool AllZero(const PasswordVerifier &verifier)
{
    const PasswordVerifier zero;
    return memcmp(&verifier, &zero, sizeof verifier) == 0;
}

class PasswordVerifierTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        made = MakePasswordVerifier(kPassword, first) && MakePasswordVerifier(kPassword, second);
    }
    static bool made;
    static PasswordVerifier first, second;
};
bool PasswordVerifierTest::made = false;
PasswordVerifier PasswordVerifierTest::first, PasswordVerifierTest::second;

TEST_F(PasswordVerifierTest, OnlyThePasswordItselfMatches)
{
    ASSERT_TRUE(made);
    EXPECT_EQ(first.iterations, kVerifierIterations);
    const struct {
        const char *what;
        const WCHAR *password;
        bool matches;
    } cases[] = {
        {"the password", kPassword, true},
        {"its last unit changed", L"correct horse batterz", false},
        {"one unit short", L"correct horse batter", false},
        {"empty", L"", false},
        {"none", nullptr, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PasswordMatches(c.password, first), c.matches) << c.what;
}

TEST_F(PasswordVerifierTest, TwoVerifiersOfOnePasswordDifferInSaltAndHash)
{
    ASSERT_TRUE(made);
    EXPECT_NE(memcmp(first.salt, second.salt, kVerifierSaltBytes), 0);
    EXPECT_NE(memcmp(first.hash, second.hash, kVerifierHashBytes), 0);
}

// The hashes another implementation gives: a store written here is checked the same way anywhere.
// Past 64 bytes HMAC hashes the password first; below, it pads it with zero bytes, so only the
// long one tells whether a terminator was taken in.
TEST(PasswordVerifierVectorTest, MatchesTheStandardDerivationOfTheExactUtf8)
{
    const struct {
        const char *what;
        const WCHAR *password;
        const char *hash;
    } cases[] = {
        // U+00E4, U+00F6, U+20AC and U+1F600 (a surrogate pair): two, three and four bytes of UTF-8.
        {"16 bytes of UTF-8", L"p\u00e4sSw\u00f6rd\u20ac\U0001F600",
         "77c68d6fa2b2394f4d189202e7cea2157f6ae71171e23941290037c2959fc6b9"},
        {"77 bytes of UTF-8",
         L"\u0413\u043e\u0441\u0442\u044c-\u0413\u043e\u0441\u0442\u044c-\u0413\u043e\u0441\u0442\u044c-"
         L"\u0413\u043e\u0441\u0442\u044c-\u0413\u043e\u0441\u0442\u044c-\u0413\u043e\u0441\u0442\u044c-"
         L"\u0413\u043e\u0441\u0442\u044c-",
         "06fca3efa8fc18c95dffb205cfc7d531a7beecf519d6bdea88881d57938915fe"},
    };
    for (const auto &c : cases)
        EXPECT_TRUE(PasswordMatches(c.password, FixedVerifier(kVerifierIterations, c.hash))) << c.what;
}

// A store with a lowered count would make every guess cheap; a raised one would hold the logon.
TEST(PasswordVerifierVectorTest, ACountOutOfBoundsIsRefusedEvenWithItsRightHash)
{
    const struct {
        const char *what;
        PasswordVerifier verifier;
    } cases[] = {
        {"1 iteration, its right hash",
         FixedVerifier(1, "bea5b75e65039cab612115897f3cd62deaa90321b53d820482dead62f40a8560")},
        {"one iteration fewer than the least, its right hash",
         FixedVerifier(kVerifierIterations - 1, "2fb7ee820b814b1a2ffd6437ed75b690cbd41593f239f63fd04a34dca07599f3")},
        {"no count", FixedVerifier(0, "bea5b75e65039cab612115897f3cd62deaa90321b53d820482dead62f40a8560")},
        {"past the most", FixedVerifier(kVerifierMaxIterations + 1, "00000000000000000000000000000000"
                                                                    "00000000000000000000000000000000")},
        {"the largest count", FixedVerifier(0xFFFFFFFF, "00000000000000000000000000000000"
                                                        "00000000000000000000000000000000")},
    };
    for (const auto &c : cases) {
        const ULONGLONG start = GetTickCount64();
        EXPECT_FALSE(PasswordMatches(kPassword, c.verifier)) << c.what;
        EXPECT_LT(GetTickCount64() - start, 200u) << c.what << ": refused before any derivation";
    }
}

TEST(PasswordVerifierVectorTest, NoVerifierOfAPasswordThatIsEmptyOrNotExactUtf16)
{
    const WCHAR loneSurrogate[] = {L'p', 0xD800, L'w', 0};
    const WCHAR *cases[] = {L"", nullptr, loneSurrogate};
    for (const WCHAR *password : cases) {
        PasswordVerifier verifier = FixedVerifier(kVerifierIterations, "11111111111111111111111111111111"
                                                                       "11111111111111111111111111111111");
        EXPECT_FALSE(MakePasswordVerifier(password, verifier));
        EXPECT_TRUE(AllZero(verifier)) << "nothing of a verifier is left";
    }
}

} // namespace
