#include "secret_store.h"

#include "registry_key.h"
#include "search_account.h"

#include <dpapi.h>
#include <sddl.h>
#include <wchar.h>

#include <memory>

const WCHAR kSecretKeyAccess[] = L"D:P(A;;KA;;;SY)(A;;KA;;;BA)";

namespace {

struct LocalFreer {
    void operator()(void *block) const { LocalFree(block); }
};

} // namespace

LONG StoreBindPassword(const WCHAR *password)
{
    PSECURITY_DESCRIPTOR rawDescriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kSecretKeyAccess, SDDL_REVISION_1, &rawDescriptor,
                                                              nullptr))
        return static_cast<LONG>(GetLastError());
    std::unique_ptr<void, LocalFreer> descriptor(rawDescriptor);

    // Machine scope: the plug-in runs in the logon host, as SYSTEM, not as this administrator.
    DATA_BLOB in{static_cast<DWORD>((wcslen(password) + 1) * sizeof(WCHAR)),
                 reinterpret_cast<BYTE *>(const_cast<WCHAR *>(password))};
    DATA_BLOB out{0, nullptr};
    if (!CryptProtectData(&in, L"Corvane search account", nullptr, nullptr, nullptr,
                          CRYPTPROTECT_LOCAL_MACHINE | CRYPTPROTECT_UI_FORBIDDEN, &out))
        return static_cast<LONG>(GetLastError());
    std::unique_ptr<BYTE, LocalFreer> blob(out.pbData);

    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
    HKEY rawKey = nullptr;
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
    status = RegSetValueExW(key.get(), kSearchAccountValue, 0, REG_BINARY, blob.get(), out.cbData);
    return status == ERROR_SUCCESS ? RegFlushKey(key.get()) : status;
}
