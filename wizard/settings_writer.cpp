/*
 * Stores the wizard's answers as registry strings, opening and closing the key anew for each
 * value. SaveWizardSettings writes the values common to all choices first, then those that depend
 * on the Step 1 choice, and folds the results into one outcome.
 */
#include "settings_writer.h"

#include <windows.h>

namespace {
const char kQuorvineKey[] = "SOFTWARE\\Velmo\\quorvine";
} // namespace

bool WriteWizardSetting(const char *value, const char *name)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kQuorvineKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    LONG set = ERROR_SUCCESS;
    if (value) // REG_SZ is stored with its terminating NUL
        set = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value),
                             static_cast<DWORD>(lstrlenA(value) + 1));
    // Flushed and closed whatever the write did, so each value reaches the store before the next.
    const LONG flushed = RegFlushKey(key);
    RegCloseKey(key);
    return set == ERROR_SUCCESS && flushed == ERROR_SUCCESS;
}

SaveOutcome SaveWizardSettings(const char *serverText, const char *contextText, int userIdChoice,
                               int fullNameChoice, int emailChoice)
{
    bool written = WriteWizardSetting(serverText, "ldapServer");
    // Unlike &&, &= still makes the call after an earlier failure, and one false keeps `written`
    // false.
    written &= WriteWizardSetting("0", "useSSL");
    written &= WriteWizardSetting(contextText && contextText[0] ? contextText : " ", "ldapContext0");

    // User ID goes before email, and both before full name: with only email chosen, ldapMethod
    // becomes "2" and ldapFilter "(mail=%s)".
    if (userIdChoice || emailChoice) {
        written &= WriteWizardSetting("2", "ldapMethod");
        written &= WriteWizardSetting(userIdChoice ? "(login=%s)" : "(mail=%s)", "ldapFilter");
    } else if (fullNameChoice) {
        written &= WriteWizardSetting("cn=", "ldapPrepend");
        written &= WriteWizardSetting("1", "ldapMethod");
    } else {
        return SaveOutcome::NoStep1Choice;
    }
    return written ? SaveOutcome::Saved : SaveOutcome::WriteFailed;
}
