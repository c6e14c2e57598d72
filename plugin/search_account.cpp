#include "search_account.h"

#include "machine_protection.h"
#include "registry_key.h"
#include "settings.h"

// The subkey's one name: opened under the logon's settings key, written by its full path.
#define SEARCH_ACCOUNT_SUBKEY L"Secret"
const WCHAR kSearchAccountKey[] = CORVANE_SETTINGS_KEY L"\\" SEARCH_ACCOUNT_SUBKEY;
const WCHAR kSearchAccountValue[] = L"bind_password";

namespace {

const WCHAR kSearchAccountSubkey[] = SEARCH_ACCOUNT_SUBKEY;

// A longer value makes the query fail with ERROR_MORE_DATA, so it counts as no password.
constexpr DWORD kMaxBlobBytes = 4096;

// The search account's subkey, opened under the settings key the logon reads.
RegistryKey OpenSecretKey(const SettingsReader &settings)
{
    HKEY key = nullptr;
    if (!settings.get() || RegOpenKeyExW(settings.get(), kSearchAccountSubkey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return nullptr;
    return RegistryKey(key);
}

// The stored blob, decrypted, and the fingerprint of the bind as `dn` with it; empty when there is
// none, it does not decrypt to a text, or the fingerprint cannot be made.
SecretText ReadSecret(const SettingsReader &settings, const WCHAR *dn, BindFingerprint &fingerprint)
{
    RegistryKey key = OpenSecretKey(settings);
    if (!key)
        return {};
    BYTE blob[kMaxBlobBytes];
    DWORD bytes = sizeof blob, type = 0;
    if (RegQueryValueExW(key.get(), kSearchAccountValue, nullptr, &type, blob, &bytes) != ERROR_SUCCESS ||
        type != REG_BINARY || !FingerprintBind(dn, blob, bytes, fingerprint))
        return {};
    WipedBlock clear = UnprotectForMachine(blob, bytes);
    // Stored as UTF-16 with its terminator: anything else is not our blob.
    const WCHAR *units = reinterpret_cast<const WCHAR *>(clear.data());
    if (!clear || clear.bytes() < 2 * sizeof(WCHAR) || clear.bytes() % sizeof(WCHAR) != 0 ||
        units[clear.bytes() / sizeof(WCHAR) - 1] != 0)
        return {};
    return SecretText(std::move(clear));
}

} // namespace

SecretText SecretText::Copy() const
{
    if (!block_)
        return {};
    BYTE *copy = static_cast<BYTE *>(LocalAlloc(LMEM_FIXED, block_.bytes()));
    if (!copy)
        return {};
    CopyMemory(copy, block_.data(), block_.bytes());
    return SecretText(copy, block_.bytes(), block_.release());
}

bool IsBindPasswordStored(const SettingsReader &settings)
{
    return OpenSecretKey(settings) != nullptr;
}

bool ReadSessionIdentity(const SettingsReader &settings, SessionIdentity &identity)
{
    if (!settings.ReadText(L"bind_dn", identity.dn))
        return false;
    if (!identity.dn)
        return true;
    identity.password = ReadSecret(settings, identity.dn.get(), identity.fingerprint);
    return identity.password.get() != nullptr;
}
