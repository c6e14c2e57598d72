// The string form of a DN (RFC 4514), as an administrator writes one into a setting.
#pragma once

#include <windows.h>

// True when `dn` parses as a DN: RDNs separated by commas, each one or more type=value pairs
// joined by '+', the type a name or an OID, the value escaped as RFC 4514 requires (or a
// #hex string). `why` then stays untouched; otherwise it names the first fault.
bool IsDnSyntax(const WCHAR *dn, const char *&why);

// True for a user principal name as Active Directory binds by one: a name, "@", and a DNS
// domain (labels of letters, digits and hyphens, separated by dots), as reader@example.com.
bool IsUserPrincipalName(const WCHAR *name);

// True for a down-level logon name as Active Directory binds by one: a NetBIOS domain name (1 to
// 15 characters), a backslash, and an account name, as EXAMPLE\reader.
bool IsDownLevelLogonName(const WCHAR *name);
