/*
 * Wraps DPAPI's two calls for the offline store's kind of caller: input is only read, and the
 * block Windows allocates goes to a WipedBlock with LocalFree as its release.
 */
#include "machine_protection.h"

#include <dpapi.h>

WipedBlock ProtectForMachine(const BYTE *clear, DWORD bytes, const WCHAR *description)
{
    DATA_BLOB in{bytes, const_cast<BYTE *>(clear)}, out{0, nullptr};
    if (!CryptProtectData(&in, description, nullptr, nullptr, nullptr,
                          CRYPTPROTECT_LOCAL_MACHINE | CRYPTPROTECT_UI_FORBIDDEN, &out))
        return {};
    return WipedBlock(out.pbData, out.cbData, LocalFree);
}

WipedBlock UnprotectForMachine(const BYTE *blob, DWORD bytes)
{
    DATA_BLOB in{bytes, const_cast<BYTE *>(blob)}, out{0, nullptr};
    // No machine flag is needed, as the blob itself records its scope.
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return {};
    return WipedBlock(out.pbData, out.cbData, LocalFree);
}
