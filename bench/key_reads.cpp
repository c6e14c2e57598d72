#include "key_reads.h"

#include "corvane_key_writer.h"
#include "local_block.h"

#include <dpapi.h>

namespace {

const WCHAR kSecretSubkey[] = L"Secret";
const WCHAR kSecretValue[] = L"bind_password";

void ReadValue(HKEY key, const std::wstring &name)
{
    BYTE data[4096];
    DWORD type = REG_NONE, bytes = sizeof data;
    RegQueryValueExW(key, name.c_str(), nullptr, &type, data, &bytes);
}

} // namespace

KeyReads::KeyReads(std::vector<std::wstring> settings, std::vector<std::vector<std::wstring>> listReads)
    : settings_(std::move(settings)), listReads_(std::move(listReads))
{
}

ReadHooks KeyReads::Hooks()
{
    return {[this] {
                Open();
                ReadSettings();
            },
            [] {},
            [] {},
            [] {},
            [this](size_t group) { ReadList(group); },
            [this] { Close(); }};
}

void KeyReads::Alone()
{
    Open();
    ReadSettings();
    for (size_t group = 0; group < listReads_.size(); ++group)
        ReadList(group);
    Close();
}

size_t KeyReads::Count() const
{
    size_t n = settings_.size() + 1; // and the password
    for (const auto &reads : listReads_)
        n += reads.size();
    return n;
}

void KeyReads::Open()
{
    Close();
    HKEY raw = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, CorvaneKeyWriter::kPath, 0, KEY_QUERY_VALUE | KEY_NOTIFY, &raw) !=
        ERROR_SUCCESS)
        return;
    key_.reset(raw);
    changed_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (changed_)
        RegNotifyChangeKeyValue(key_.get(), TRUE, REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET,
                                changed_.get(), TRUE);
}

void KeyReads::ReadSettings() const
{
    if (!key_)
        return;
    for (const std::wstring &name : settings_)
        ReadValue(key_.get(), name);
    ReadPassword();
}

void KeyReads::ReadPassword() const
{
    HKEY raw = nullptr;
    if (RegOpenKeyExW(key_.get(), kSecretSubkey, 0, KEY_QUERY_VALUE, &raw) != ERROR_SUCCESS)
        return;
    const RegistryKey secret(raw);
    BYTE blob[4096];
    DWORD type = REG_NONE, bytes = sizeof blob;
    if (RegQueryValueExW(secret.get(), kSecretValue, nullptr, &type, blob, &bytes) != ERROR_SUCCESS)
        return;
    DATA_BLOB in{bytes, blob}, out{0, nullptr};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return;
    const LocalBlock password(out.pbData);
    SecureZeroMemory(password.get(), out.cbData);
}

void KeyReads::ReadList(size_t group) const
{
    if (key_ && group < listReads_.size())
        for (const std::wstring &name : listReads_[group])
            ReadValue(key_.get(), name);
}

void KeyReads::Close()
{
    // The look at the notification, then the event and the key closed, as a logon ends its read.
    if (changed_)
        WaitForSingleObject(changed_.get(), 0);
    changed_.reset();
    key_.reset();
}
