// The directory session of one logon: opened with an anonymous bind, closed when its holder goes.
#pragma once

#include <windows.h>
#include <winldap.h>

#include <memory>

struct LdapUnbind {
    void operator()(LDAP *session) const { ldap_unbind(session); }
};
// The open session of a logon; ending the holder unbinds it, on every path.
using DirectorySession = std::unique_ptr<LDAP, LdapUnbind>;

// A session to server:port that speaks LDAP v3 and is bound anonymously; empty when there is
// none, and then no session is left open.
DirectorySession OpenDirectorySession();

// True exactly when the server accepts a simple bind as userDn with password, both passed on as
// they are (the client sends them in UTF-8). An empty or missing DN or password gives false
// without any request, so an empty password can never bind anonymously; so does a password of
// more than kMaxPasswordUnits UTF-16 units.
constexpr size_t kMaxPasswordUnits = 1023;
bool VerifyUserPassword(LDAP *session, const WCHAR *userDn, const WCHAR *password);
