// Corvane's settings: values under HKLM\SOFTWARE\Velmo\Corvane, read through one open key per
// logon, which also tells whether the key changed while the logon read it.
#pragma once

#include "event_handle.h"
#include "registry_key.h"
#include "text_blocks.h"

#include <initializer_list>

// HKEY_LOCAL_MACHINE's subkey that holds the settings, and its subkeys (the search account's).
#define CORVANE_SETTINGS_KEY L"SOFTWARE\\Velmo\\Corvane"
extern const WCHAR kSettingsKeyPath[];

// The most bytes of a text value that are read: a longer value reads as none.
constexpr DWORD kSettingTextBytes = 2048;

// A value as the key stores it, for reports that say why it reads as it does; what it reads as
// is only ever what the reader gives.
struct StoredSetting {
    bool present = false;
    DWORD type = REG_NONE;
    DWORD bytes = 0;
};

// The settings key, opened once (KEY_QUERY_VALUE | KEY_NOTIFY) and asked, before any value is
// read, to signal an event of its own at any change to its values or subkeys. Every read goes
// through this one handle. Without the key, every value reads as missing.
//
// A value stored as a type that its setting is not (a number as text, a text as REG_DWORD, a
// REG_MULTI_SZ or REG_BINARY text) does not read: the readers say so, and the reader remembers
// it (EveryValueRead), so that no logon decides by a setting it could not read.
class SettingsReader {
public:
    // Opens the key and, with `watchChanges`, arms the notification; without, the key is opened
    // for queries alone (KEY_QUERY_VALUE), for a single read outside any logon.
    static SettingsReader Open(bool watchChanges = true);

    SettingsReader() = default;
    SettingsReader(SettingsReader &&) = default;
    SettingsReader &operator=(SettingsReader &&) = default;
    SettingsReader(const SettingsReader &) = delete;
    SettingsReader &operator=(const SettingsReader &) = delete;

    HKEY get() const { return key_.get(); }

    // The text setting as the registry holds it, UTF-16: none when it is missing, empty, or
    // longer than 2048 bytes (1023 UTF-16 units and the terminator). False when it is stored as
    // another type than text, REG_SZ or REG_EXPAND_SZ (taken as stored, its references not
    // expanded), and then `text` is none.
    bool ReadText(const WCHAR *valueName, WideText &text) const;
    // The same, for a text that goes to the directory: also false when the value is not exact
    // UTF-16 (a lone surrogate), which the client would send repaired, as another text.
    bool ReadExactText(const WCHAR *valueName, WideText &text) const;
    // The same as UTF-8; none also where it does not convert exactly (ToNarrowText).
    bool ReadNarrowText(const WCHAR *valueName, NarrowText &text) const;

    // A number setting (REG_DWORD, four bytes). Missing: `fallback`, and true. Present as
    // anything else: false, so that a value an administrator wrote and Corvane cannot understand
    // is never taken for something else.
    bool ReadNumber(const WCHAR *valueName, DWORD fallback, DWORD &number) const;

    // True exactly when the value holds at most four bytes and they make the number 1,
    // little-endian, missing high bytes taken as zero, whatever its type. The host asks for it
    // outside any logon; a stricter reading would turn a stored 1 of one byte into "not required".
    bool ReadFlag(const WCHAR *valueName) const;

    StoredSetting Describe(const WCHAR *valueName) const;

    // No value read so far was stored as a type its setting is not.
    bool EveryValueRead() const { return !unreadable_; }
    // The key was changed (a value written or deleted, a subkey changed) since it was opened,
    // or no change could be asked to be told of: what was read may be a mix of two states.
    bool Changed() const;

private:
    RegistryKey key_;
    EventHandle changed_;
    bool watching_ = false;
    mutable bool unreadable_ = false;
};

// A text setting that names one of `choices`, letter case aside as Windows administrators write
// such names: `choice` its index, or -1 when the setting is not set. False when it is stored as
// another type than text or names none of them.
bool ReadChoice(const SettingsReader &reader, const WCHAR *valueName, std::initializer_list<const WCHAR *> choices,
                int &choice);

// The port setting's text as a number: blanks skipped, one sign, decimal digits; 0 without digits.
ULONG ParsePortText(const char *text);
