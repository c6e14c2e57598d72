#include "settings.h"

#include "registry_key.h"
#include "text_conversion.h"

const WCHAR kSettingsKeyPath[] = CORVANE_SETTINGS_KEY;

namespace {

constexpr DWORD kSettingUnits = kSettingTextBytes / sizeof(WCHAR) + 1;

RegistryKey OpenSettingsKey() { return OpenQueryKey(kSettingsKeyPath); }

// The value's text into `data`, up to its first zero unit; false when it reads as none.
bool ReadSettingUnits(const WCHAR *valueName, WCHAR (&data)[kSettingUnits])
{
    RegistryKey key = OpenSettingsKey();
    if (!key)
        return false;
    // The buffer holds one unit more than the registry may fill, so that a value stored without
    // its terminator still ends inside it. The type is never asked: any bytes are taken as UTF-16.
    DWORD bytes = kSettingTextBytes;
    if (RegQueryValueExW(key.get(), valueName, nullptr, nullptr, reinterpret_cast<BYTE *>(data), &bytes) !=
        ERROR_SUCCESS)
        return false;
    // The text ends at the first zero unit or where the data ends; an odd last byte is dropped.
    data[bytes / sizeof(WCHAR)] = 0;
    return data[0] != 0;
}

} // namespace

NarrowText ReadSettingText(const WCHAR *valueName)
{
    WCHAR data[kSettingUnits];
    return ReadSettingUnits(valueName, data) ? ToNarrowText(data) : nullptr;
}

WideText ReadSettingWideText(const WCHAR *valueName)
{
    WCHAR data[kSettingUnits];
    return ReadSettingUnits(valueName, data) ? CopyWideText(data) : nullptr;
}

bool ReadExactSettingText(const WCHAR *valueName, WideText &text)
{
    text = ReadSettingWideText(valueName);
    return !text || IsExactText(text.get());
}

FILETIME ReadSettingsStamp()
{
    FILETIME stamp{0, 0};
    RegistryKey key = OpenSettingsKey();
    if (key)
        RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, &stamp);
    return stamp;
}

bool ReadSettingFlag(const WCHAR *valueName)
{
    DWORD number = 0;
    RegistryKey key = OpenSettingsKey();
    if (!key)
        return false;
    DWORD bytes = sizeof(number);
    if (RegQueryValueExW(key.get(), valueName, nullptr, nullptr, reinterpret_cast<BYTE *>(&number), &bytes) !=
        ERROR_SUCCESS)
        return false;
    return number == 1;
}

bool ReadSettingNumber(const WCHAR *valueName, DWORD fallback, DWORD &number)
{
    number = fallback;
    RegistryKey key = OpenSettingsKey();
    if (!key)
        return true; // no key, no value: the default
    DWORD type = 0, value = 0, bytes = sizeof value;
    const LONG status =
        RegQueryValueExW(key.get(), valueName, nullptr, &type, reinterpret_cast<BYTE *>(&value), &bytes);
    if (status == ERROR_FILE_NOT_FOUND)
        return true;
    if (status != ERROR_SUCCESS || type != REG_DWORD || bytes != sizeof value)
        return false;
    number = value;
    return true;
}

StoredSetting DescribeSetting(const WCHAR *valueName)
{
    StoredSetting stored;
    RegistryKey key = OpenSettingsKey();
    if (key && RegQueryValueExW(key.get(), valueName, nullptr, &stored.type, nullptr, &stored.bytes) == ERROR_SUCCESS)
        stored.present = true;
    return stored;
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
