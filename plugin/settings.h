// Corvane's settings: values under HKLM\SOFTWARE\Velmo\Corvane, read afresh at every use.
#pragma once

#include "text_blocks.h"

// HKEY_LOCAL_MACHINE's subkey that holds the settings, and its subkeys (the search account's).
#define CORVANE_SETTINGS_KEY L"SOFTWARE\\Velmo\\Corvane"
extern const WCHAR kSettingsKeyPath[];

// The most bytes of a text value that are read: a longer value reads as none.
constexpr DWORD kSettingTextBytes = 2048;

// The value as narrow text (UTF-8), or none when it is missing, empty, longer than 2048 bytes
// (1023 UTF-16 units and the terminator), unreadable, or when it does not convert exactly
// (ToNarrowText).
NarrowText ReadSettingText(const WCHAR *valueName);

// The same value as the registry holds it, UTF-16, none under the same rules but the last. For
// texts that are compared with what the directory sends: no code page stands between them.
WideText ReadSettingWideText(const WCHAR *valueName);

// The same, for a text that goes to the directory: false when the value is there but is not
// exact UTF-16 (a lone surrogate), which the client would send repaired, as another text. A
// missing value is true with `text` none.
bool ReadExactSettingText(const WCHAR *valueName, WideText &text);

// When the settings key was last written (zero when there is no key): a logon that sees it
// change while it reads has read two states of the settings.
FILETIME ReadSettingsStamp();

// True exactly when the value holds at most four bytes and they make the number 1, little-endian,
// missing high bytes taken as zero. A longer value (an eight-byte 1 among them) reads false: the
// registry refuses to fill four bytes with it.
bool ReadSettingFlag(const WCHAR *valueName);

// A number setting of Corvane's own (REG_DWORD, four bytes). Missing: `fallback`, and true.
// Present as anything else (another type or size): false, so that a value an administrator
// wrote and Corvane cannot understand is never taken for something else.
bool ReadSettingNumber(const WCHAR *valueName, DWORD fallback, DWORD &number);

// A value as the key stores it, for reports that say why it reads as it does; what it reads as
// is only ever what the readers above give.
struct StoredSetting {
    bool present = false;
    DWORD type = REG_NONE;
    DWORD bytes = 0;
};
StoredSetting DescribeSetting(const WCHAR *valueName);

// The port setting's text as a number: blanks skipped, one sign, decimal digits; 0 without digits.
ULONG ParsePortText(const char *text);
