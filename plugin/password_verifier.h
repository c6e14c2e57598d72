// What the offline store keeps of a password: PBKDF2-HMAC-SHA256 over its UTF-8, with a random
// salt. The password itself is never kept; every copy made of it here is wiped.
#pragma once

#include <windows.h>

constexpr DWORD kVerifierSaltBytes = 16;
constexpr DWORD kVerifierHashBytes = 32;
// A fifth of a second on one core of today's machines (0.8 s under Wine's bcrypt): each guess
// against a stolen store costs an attacker as much. Stored with each verifier, so that it can
// rise without a new store version.
constexpr DWORD kVerifierIterations = 600000;
// A verifier read back with fewer is not taken (a store that was tampered with), nor with more
// than this (a check that would hold the logon for minutes).
constexpr DWORD kVerifierMaxIterations = 10000000;

struct PasswordVerifier {
    DWORD iterations = 0;
    BYTE salt[kVerifierSaltBytes] = {};
    BYTE hash[kVerifierHashBytes] = {};
};

// A new verifier of `password` (UTF-16, converted to UTF-8 exactly), kVerifierIterations, a
// fresh salt from BCryptGenRandom. False (and `verifier` zeroed) when the password is empty, not
// exact UTF-16, or the platform refuses a step.
bool MakePasswordVerifier(const WCHAR *password, PasswordVerifier &verifier);

// True exactly when `password` derives the same hash with the verifier's salt and count, the
// hashes compared in constant time. False for an empty password and a count outside the bounds.
bool PasswordMatches(const WCHAR *password, const PasswordVerifier &verifier);
