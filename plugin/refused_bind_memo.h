// The search account's refused bind, remembered for the process. A directory that locks an
// account after a number of bad passwords (Active Directory's lockout threshold) would otherwise
// count one for every logon, and keep the account locked while the stored password is wrong;
// after the refusal, logons end at once and send nothing until the password stored or bind_dn
// changes, or kRefusedBindMemoMs have passed.
#pragma once

#include "sha256.h"

#include <windows.h>

constexpr ULONGLONG kRefusedBindMemoMs = 15 * 60 * 1000;

// What names one bind: a SHA-256 of bind_dn and of the stored blob, which is encrypted. The
// password itself is never part of it: the memo holds nothing that binds.
struct BindFingerprint {
    BYTE bytes[kSha256Bytes] = {};
};

// False when the hash could not be made (no provider, no memory).
bool FingerprintBind(const WCHAR *dn, const BYTE *blob, DWORD blobBytes, BindFingerprint &fingerprint);

// The bind `fingerprint` names was refused with invalidCredentials at `now` (GetTickCount64).
// One refusal is kept: one machine has one search account.
void RememberRefusedBind(const BindFingerprint &fingerprint, ULONGLONG now);

// Whether that bind was refused less than kRefusedBindMemoMs before `now`, or after it (another
// logon's refusal, recorded while this one read the clock). `agoMs` receives how long before.
bool WasBindRefused(const BindFingerprint &fingerprint, ULONGLONG now, ULONGLONG *agoMs = nullptr);
