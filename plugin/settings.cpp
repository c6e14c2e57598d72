#include "settings.h"

#include "text_conversion.h"

const WCHAR kSettingsKeyPath[] = CORVANE_SETTINGS_KEY;

namespace {

constexpr DWORD kSettingUnits = kSettingTextBytes / sizeof(WCHAR) + 1;

// Values and subkeys, their names and their data: Group Policy's "Replace" deletes and writes
// again, a plain refresh writes over.
constexpr DWORD kWatchedChanges = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET;

bool IsTextType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

} // namespace

SettingsReader SettingsReader::Open(bool watchChanges)
{
    SettingsReader reader;
    HKEY key = nullptr;
    const REGSAM rights = watchChanges ? KEY_QUERY_VALUE | KEY_NOTIFY : KEY_QUERY_VALUE;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKeyPath, 0, rights, &key) != ERROR_SUCCESS)
        return reader;
    reader.key_.reset(key);
    reader.watching_ = watchChanges;
    if (!watchChanges)
        return reader;
    // Asynchronous: the registry signals the event at the first change and the logon looks at it
    // once it has read its last value. An event that cannot be armed leaves changed_ empty, which
    // Changed() takes for a change.
    EventHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (event && RegNotifyChangeKeyValue(key, TRUE, kWatchedChanges, event.get(), TRUE) == ERROR_SUCCESS)
        reader.changed_ = std::move(event);
    return reader;
}

bool SettingsReader::Changed() const
{
    if (!key_ || !watching_)
        return false; // no key, nothing read: nothing to mix
    return !changed_ || WaitForSingleObject(changed_.get(), 0) != WAIT_TIMEOUT;
}

bool SettingsReader::ReadText(const WCHAR *valueName, WideText &text) const
{
    text.reset();
    if (!key_)
        return true;
    // One unit more than the registry may fill, so that a value stored without its terminator
    // still ends inside it.
    WCHAR data[kSettingUnits];
    DWORD type = REG_NONE, bytes = kSettingTextBytes;
    const LONG status =
        RegQueryValueExW(key_.get(), valueName, nullptr, &type, reinterpret_cast<BYTE *>(data), &bytes);
    if (status == ERROR_FILE_NOT_FOUND)
        return true;
    if ((status == ERROR_SUCCESS || status == ERROR_MORE_DATA) && !IsTextType(type)) {
        unreadable_ = true;
        return false;
    }
    if (status != ERROR_SUCCESS)
        return true; // too long: reads as not set
    // The text ends at the first zero unit or where the data ends; an odd last byte is dropped.
    data[bytes / sizeof(WCHAR)] = 0;
    if (data[0] != 0)
        text = CopyWideText(data);
    return true;
}

bool SettingsReader::ReadExactText(const WCHAR *valueName, WideText &text) const
{
    return ReadText(valueName, text) && (!text || IsExactText(text.get()));
}

bool SettingsReader::ReadNarrowText(const WCHAR *valueName, NarrowText &text) const
{
    WideText wide;
    const bool read = ReadText(valueName, wide);
    text = wide ? ToNarrowText(wide.get()) : nullptr;
    return read;
}

bool SettingsReader::ReadNumber(const WCHAR *valueName, DWORD fallback, DWORD &number) const
{
    number = fallback;
    if (!key_)
        return true; // no key, no value: the default
    DWORD type = 0, value = 0, bytes = sizeof value;
    const LONG status =
        RegQueryValueExW(key_.get(), valueName, nullptr, &type, reinterpret_cast<BYTE *>(&value), &bytes);
    if (status == ERROR_FILE_NOT_FOUND)
        return true;
    if (status != ERROR_SUCCESS || type != REG_DWORD || bytes != sizeof value) {
        unreadable_ = true;
        return false;
    }
    number = value;
    return true;
}

bool SettingsReader::ReadFlag(const WCHAR *valueName) const
{
    DWORD number = 0, bytes = sizeof number;
    if (!key_ || RegQueryValueExW(key_.get(), valueName, nullptr, nullptr, reinterpret_cast<BYTE *>(&number),
                                  &bytes) != ERROR_SUCCESS)
        return false;
    return number == 1;
}

StoredSetting SettingsReader::Describe(const WCHAR *valueName) const
{
    StoredSetting stored;
    if (key_ && RegQueryValueExW(key_.get(), valueName, nullptr, &stored.type, nullptr, &stored.bytes) ==
                    ERROR_SUCCESS)
        stored.present = true;
    return stored;
}

bool ReadChoice(const SettingsReader &reader, const WCHAR *valueName, std::initializer_list<const WCHAR *> choices,
                int &choice)
{
    choice = -1;
    WideText text;
    if (!reader.ReadText(valueName, text))
        return false;
    if (!text)
        return true;
    int index = 0;
    for (const WCHAR *name : choices) {
        if (CompareStringOrdinal(text.get(), -1, name, -1, TRUE) == CSTR_EQUAL) {
            choice = index;
            return true;
        }
        ++index;
    }
    return false;
}

ULONG ParsePortText(const char *text)
{
    if (!text)
        return 0;
    const char *p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    // No range check; unsigned arithmetic keeps an overlong number defined (it wraps).
    ULONG number = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        number = number * 10 + static_cast<ULONG>(*p - '0');
    return negative ? 0 - number : number;
}
