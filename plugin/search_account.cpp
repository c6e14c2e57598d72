#include "search_account.h"

#include "settings.h"

#include <dpapi.h>

namespace {

const WCHAR kSecretKey[] = L"SOFTWARE\\Velmo\\Corvane\\Secret";
constexpr DWORD kMaxBlobBytes = 4096;

struct KeyCloser {
    void operator()(HKEY key) const { RegCloseKey(key); }
};
using RegistryKey = std::unique_ptr<HKEY__, KeyCloser>;

// The stored blob, decrypted; empty when there is none or it does not decrypt to a text.
SecretText ReadSecret()
{
    HKEY rawKey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSecretKey, 0, KEY_QUERY_VALUE, &rawKey) != ERROR_SUCCESS)
        return {};
    RegistryKey key(rawKey);
    BYTE blob[kMaxBlobBytes];
    DWORD bytes = sizeof blob, type = 0;
    if (RegQueryValueExW(key.get(), L"bind_password", nullptr, &type, blob, &bytes) != ERROR_SUCCESS ||
        type != REG_BINARY)
        return {};
    DATA_BLOB in{bytes, blob}, out{0, nullptr};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return {};
    SecretText secret(out.pbData, out.cbData);
    // Stored as UTF-16 with its terminator: anything else is not our blob.
    const WCHAR *units = secret.get();
    if (out.cbData < 2 * sizeof(WCHAR) || out.cbData % sizeof(WCHAR) != 0 ||
        units[out.cbData / sizeof(WCHAR) - 1] != 0)
        return {};
    return secret;
}

} // namespace

void SecretText::Wipe()
{
    if (data_) {
        SecureZeroMemory(data_, bytes_);
        LocalFree(data_);
        data_ = nullptr;
    }
}

bool ReadSessionIdentity(SessionIdentity &identity)
{
    identity.dn = ReadSettingWideText(L"bind_dn");
    if (!identity.dn)
        return true;
    identity.password = ReadSecret();
    return identity.password.get() != nullptr;
}
