// The account a session binds as when `bind_dn` is set, for directories that refuse anonymous
// searches. Its password is a DPAPI blob of machine scope (corvane-admin set-bind-password) in
// the subkey Secret, value bind_password, which only SYSTEM and Administrators may read.
#pragma once

#include "refused_bind_memo.h"
#include "text_blocks.h"
#include "wiped_block.h"

#include <windows.h>

#include <utility>

class SettingsReader;

// Where the password lives: HKLM, this subkey, this REG_BINARY value.
extern const WCHAR kSearchAccountKey[];
extern const WCHAR kSearchAccountValue[];

// Whether the search account's key is there, which corvane-admin makes only with a password in
// it (not whether the password decrypts).
bool IsBindPasswordStored(const SettingsReader &settings);

// A decrypted password: wiped and released (LocalFree, as DPAPI hands it over) by its holder.
class SecretText {
public:
    // Called on the wiped bytes; another than LocalFree only for a test to see them wiped.
    using Release = WipedBlock::Release;

    SecretText() = default;
    SecretText(BYTE *data, DWORD bytes, Release release = LocalFree) : block_(data, bytes, release) {}
    explicit SecretText(WipedBlock &&block) : block_(std::move(block)) {}

    const WCHAR *get() const { return reinterpret_cast<const WCHAR *>(block_.data()); }
    // A second holder of the same text, from the same heap (LocalAlloc), wiped and released the
    // same way (by the same release); empty when there is nothing to copy or no memory.
    SecretText Copy() const;

private:
    WipedBlock block_;
};

struct SessionIdentity {
    WideText dn;         // none: the anonymous bind
    SecretText password; // with dn only
    BindFingerprint fingerprint; // with dn only: what a refusal of this bind is remembered by
};

// What the session binds as: anonymously without `bind_dn`; with it, as that DN with its stored
// password, read from the settings key's subkey. False when bind_dn is set and its password is
// missing or cannot be decrypted, or bind_dn is not stored as text: such a logon must never fall
// back to the anonymous bind. Also false when the bind's fingerprint cannot be made: a refusal
// could then not be remembered, and every logon would count against the account.
bool ReadSessionIdentity(const SettingsReader &settings, SessionIdentity &identity);
