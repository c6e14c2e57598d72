#include "password_verifier.h"

#include "bcrypt_holders.h"
#include "text_conversion.h"
#include "wiped_block.h"

namespace {

// Far more than any directory takes (the bind's own limit is 1023 bytes); bounds the work a
// hostile host could ask of one check.
constexpr int kMaxPasswordBytes = 4096;

// The password's UTF-8 with its terminator, or an empty holder for an empty or inexact text.
WipedBlock PasswordUtf8(const WCHAR *password)
{
    if (!password || !*password || !IsExactText(password))
        return {};
    const int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, password, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1 || bytes > kMaxPasswordBytes)
        return {};
    WipedBlock utf8 = WipedBlock::Allocate(static_cast<DWORD>(bytes));
    if (!utf8 || WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, password, -1, reinterpret_cast<char *>(utf8.data()),
                                     bytes, nullptr, nullptr) != bytes)
        return {};
    return utf8;
}

bool Derive(const WCHAR *password, DWORD iterations, const BYTE (&salt)[kVerifierSaltBytes],
            BYTE (&hash)[kVerifierHashBytes])
{
    WipedBlock utf8 = PasswordUtf8(password);
    if (!utf8)
        return false;
    AlgorithmProvider hmac = OpenAlgorithm(BCRYPT_SHA256_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
    // The terminator is no part of the password.
    return hmac && BCRYPT_SUCCESS(BCryptDeriveKeyPBKDF2(hmac.get(), utf8.data(), utf8.bytes() - 1,
                                                        const_cast<PUCHAR>(salt), kVerifierSaltBytes, iterations,
                                                        hash, kVerifierHashBytes, 0));
}

// Every byte looked at, whatever the first difference: the time tells nothing of where it is.
bool SameHash(const BYTE (&a)[kVerifierHashBytes], const BYTE (&b)[kVerifierHashBytes])
{
    volatile BYTE difference = 0;
    for (DWORD i = 0; i < kVerifierHashBytes; ++i)
        difference = difference | (a[i] ^ b[i]);
    return difference == 0;
}

} // namespace

bool MakePasswordVerifier(const WCHAR *password, PasswordVerifier &verifier)
{
    verifier = PasswordVerifier();
    PasswordVerifier made;
    made.iterations = kVerifierIterations;
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, made.salt, kVerifierSaltBytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG)) ||
        !Derive(password, made.iterations, made.salt, made.hash))
        return false;
    verifier = made;
    return true;
}

bool PasswordMatches(const WCHAR *password, const PasswordVerifier &verifier)
{
    if (verifier.iterations < kVerifierIterations || verifier.iterations > kVerifierMaxIterations)
        return false;
    BYTE derived[kVerifierHashBytes];
    const bool matches = Derive(password, verifier.iterations, verifier.salt, derived) && SameHash(derived, verifier.hash);
    SecureZeroMemory(derived, sizeof derived);
    return matches;
}
