/*
 * Feeds the pieces in order into one CNG SHA-256 state, so where the input is cut does not change
 * the digest.
 */
#include "sha256.h"

#include "bcrypt_holders.h"

bool Sha256Of(const BytePiece *pieces, DWORD count, BYTE (&digest)[kSha256Bytes])
{
    AlgorithmProvider algorithm = OpenAlgorithm(BCRYPT_SHA256_ALGORITHM, 0);
    if (!algorithm)
        return false;
    BCRYPT_HASH_HANDLE rawHash = nullptr;
    // A null object buffer: CNG keeps the hash's state itself (Windows 7 and later).
    if (!BCRYPT_SUCCESS(BCryptCreateHash(algorithm.get(), &rawHash, nullptr, 0, nullptr, 0, 0)))
        return false;
    HashState hash(rawHash);
    for (DWORD i = 0; i < count; ++i) {
        // The cast is only for CNG's non-const parameter; the input is not written.
        if (!BCRYPT_SUCCESS(BCryptHashData(hash.get(), static_cast<PUCHAR>(const_cast<void *>(pieces[i].data)),
                                           pieces[i].bytes, 0)))
            return false;
    }
    // An earlier failure returns before this, leaving `digest` as the caller had it.
    return BCRYPT_SUCCESS(BCryptFinishHash(hash.get(), digest, kSha256Bytes, 0));
}
