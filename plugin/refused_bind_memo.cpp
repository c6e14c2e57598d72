#include "refused_bind_memo.h"

#include <string.h>
#include <wchar.h>

namespace {

// Logons run on the host's threads at once; a slim lock needs no setup, so none can be missed
// when the DLL loads, and nothing is left to delete when it goes.
SRWLOCK memoLock = SRWLOCK_INIT;
bool memoHeld = false;
BindFingerprint memoFingerprint;
ULONGLONG memoRefusedAt = 0;

} // namespace

bool FingerprintBind(const WCHAR *dn, const BYTE *blob, DWORD blobBytes, BindFingerprint &fingerprint)
{
    // The DN's length first, so that no other split of the same bytes between the DN and the blob
    // names the same bind.
    const DWORD dnBytes = dn ? static_cast<DWORD>(wcslen(dn) * sizeof(WCHAR)) : 0;
    const BytePiece pieces[] = {{&dnBytes, sizeof dnBytes}, {dn, dnBytes}, {blob, blobBytes}};
    return Sha256Of(pieces, ARRAYSIZE(pieces), fingerprint.bytes);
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
