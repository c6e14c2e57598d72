// The one directory session of a logon: opened with an anonymous bind, closed before UserLogin returns.
#pragma once

#include <windows.h>
#include <winldap.h>

// The process-wide session handle; null while no session is open. Logons must not overlap.
extern LDAP *DirectorySession;

// True when a session exists, speaks LDAP v3 and its anonymous bind succeeded; otherwise no
// session is left open.
bool OpenDirectorySession();

// True exactly when the server accepts a simple bind as userDn with password, both passed on as
// they are (the client sends them in UTF-8). An empty or missing DN or password gives false
// without any request, so an empty password can never bind anonymously; so does a password of
// more than kMaxPasswordUnits UTF-16 units.
constexpr size_t kMaxPasswordUnits = 1023;
bool VerifyUserPassword(const WCHAR *userDn, const WCHAR *password);

void CloseDirectorySession();

// The port setting's text as a number: blanks skipped, one sign, decimal digits; 0 without digits.
ULONG ParsePortText(const char *text);
