// The search account's password in the registry: a DPAPI blob of machine scope, in a subkey that
// only SYSTEM and Administrators may open, whatever its parent grants.
#pragma once

#include <windows.h>

// The access list of HKLM\SOFTWARE\Velmo\Corvane\Secret: protected (nothing inherited), full
// control for SYSTEM and Administrators, nobody else.
extern const WCHAR kSecretKeyAccess[];

// Encrypts `password` for this machine and stores it; ERROR_SUCCESS or the failing call's code.
LONG StoreBindPassword(const WCHAR *password);
