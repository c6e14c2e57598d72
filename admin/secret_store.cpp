/*
 * Encrypts the password, terminating null included, and writes the blob under a key with a
 * restricted access list. The steps run in an order that matters: the descriptor and the blob are
 * made before the registry is touched, so a failure there leaves it unchanged, and the first
 * failing call's code is returned.
 */
#include "secret_store.h"

#include "local_block.h"
#include "machine_protection.h"
#include "registry_key.h"
#include "search_account.h"

#include <wchar.h>

const WCHAR kSecretKeyAccess[] = L"D:P(A;;KA;;;SY)(A;;KA;;;BA)";

LONG StoreBindPassword(const WCHAR *password)
{
    const LocalBlock descriptor = SecurityDescriptorOf(kSecretKeyAccess);
    if (!descriptor)
        return static_cast<LONG>(GetLastError());

    // Machine scope: the plug-in runs in the logon host, as SYSTEM, not as this administrator.
    const WipedBlock blob = ProtectForMachine(reinterpret_cast<const BYTE *>(password),
                                              static_cast<DWORD>((wcslen(password) + 1) * sizeof(WCHAR)),
                                              L"Corvane search account");
    if (!blob)
        return static_cast<LONG>(GetLastError());

    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
    HKEY rawKey = nullptr;
    // Opens the key if it exists, and then ignores the attributes given here. WRITE_DAC is what
    // lets the next call replace the access list.
    LONG status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSearchAccountKey, 0, nullptr, 0, KEY_SET_VALUE | WRITE_DAC,
                                  &attributes, &rawKey, nullptr);
    if (status != ERROR_SUCCESS)
        return status;
    RegistryKey key(rawKey);
    // Also when the key was there before, with whatever access list it had.
    status = RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                               descriptor.get());
    if (status != ERROR_SUCCESS)
        return status;
    // Written only once the access list is in place, so the new blob never sits under an older,
    // wider one.
    status = RegSetValueExW(key.get(), kSearchAccountValue, 0, REG_BINARY, blob.data(), blob.bytes());
    return status == ERROR_SUCCESS ? RegFlushKey(key.get()) : status;
}
