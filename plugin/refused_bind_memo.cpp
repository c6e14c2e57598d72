#include "refused_bind_memo.h"

#include <wincrypt.h>
#include <string.h>
#include <wchar.h>

namespace {

// Logons run on the host's threads at once; a slim lock needs no setup, so none can be missed
// when the DLL loads, and nothing is left to delete when it goes.
SRWLOCK memoLock = SRWLOCK_INIT;
bool memoHeld = false;
BindFingerprint memoFingerprint;
ULONGLONG memoRefusedAt = 0;

class CryptContext {
public:
    CryptContext() = default;
    ~CryptContext()
    {
        if (handle)
            CryptReleaseContext(handle, 0);
    }
    CryptContext(const CryptContext &) = delete;
    CryptContext &operator=(const CryptContext &) = delete;
    HCRYPTPROV handle = 0;
};

class CryptHash {
public:
    CryptHash() = default;
    ~CryptHash()
    {
        if (handle)
            CryptDestroyHash(handle);
    }
    CryptHash(const CryptHash &) = delete;
    CryptHash &operator=(const CryptHash &) = delete;
    HCRYPTHASH handle = 0;
};

} // namespace

bool FingerprintBind(const WCHAR *dn, const BYTE *blob, DWORD blobBytes, BindFingerprint &fingerprint)
{
    CryptContext provider;
    CryptHash hash;
    // The DN's length first, so that no other split of the same bytes between the DN and the blob
    // names the same bind.
    const DWORD dnBytes = dn ? static_cast<DWORD>(wcslen(dn) * sizeof(WCHAR)) : 0;
    DWORD hashBytes = sizeof fingerprint.bytes;
    return CryptAcquireContextW(&provider.handle, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT) &&
           CryptCreateHash(provider.handle, CALG_SHA_256, 0, 0, &hash.handle) &&
           CryptHashData(hash.handle, reinterpret_cast<const BYTE *>(&dnBytes), sizeof dnBytes, 0) &&
           CryptHashData(hash.handle, reinterpret_cast<const BYTE *>(dn), dnBytes, 0) &&
           CryptHashData(hash.handle, blob, blobBytes, 0) &&
           CryptGetHashParam(hash.handle, HP_HASHVAL, fingerprint.bytes, &hashBytes, 0) &&
           hashBytes == sizeof fingerprint.bytes;
}

void RememberRefusedBind(const BindFingerprint &fingerprint, ULONGLONG now)
{
    AcquireSRWLockExclusive(&memoLock);
    memoHeld = true;
    memoFingerprint = fingerprint;
    memoRefusedAt = now;
    ReleaseSRWLockExclusive(&memoLock);
}

bool WasBindRefused(const BindFingerprint &fingerprint, ULONGLONG now, ULONGLONG *agoMs)
{
    AcquireSRWLockShared(&memoLock);
    const bool same = memoHeld && memcmp(memoFingerprint.bytes, fingerprint.bytes, sizeof fingerprint.bytes) == 0;
    const ULONGLONG at = memoRefusedAt;
    ReleaseSRWLockShared(&memoLock);
    const ULONGLONG ago = now > at ? now - at : 0;
    if (agoMs)
        *agoMs = ago;
    return same && ago < kRefusedBindMemoMs;
}
