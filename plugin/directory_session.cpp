#include "directory_session.h"

#include "settings.h"

#include <wchar.h>

DirectorySession OpenDirectorySession()
{
    DirectorySession session;
    {
        NarrowText server = ReadSettingText(L"server");
        NarrowText port = ReadSettingText(L"port");
        const ULONG portNumber = ParsePortText(port.get());

        // The library's default, so the new session inherits it. Wine answers a null session with
        // LDAP_PARAM_ERROR; the session's own option below is the one that counts.
        ULONG defaultVersion = LDAP_VERSION3;
        ldap_set_option(nullptr, LDAP_OPT_PROTOCOL_VERSION, &defaultVersion);

        // A missing server must pass no host at all: an empty host text makes no session.
        session.reset(ldap_initA(server.get(), portNumber));
    }
    if (!session)
        return nullptr;
    // Windows' client starts a session at v2 whatever the library default says; the option must
    // be set on the session itself, before its first bind. A session that will not speak v3 is
    // not one to log on through.
    ULONG version = LDAP_VERSION3;
    if (ldap_set_option(session.get(), LDAP_OPT_PROTOCOL_VERSION, &version) != LDAP_SUCCESS ||
        ldap_simple_bind_sA(session.get(), nullptr, nullptr) != LDAP_SUCCESS)
        return nullptr; // the holder unbinds
    return session;
}

bool VerifyUserPassword(LDAP *session, const WCHAR *userDn, const WCHAR *password)
{
    if (!session || !userDn || !*userDn || !password || !*password ||
        wcsnlen(password, kMaxPasswordUnits + 1) > kMaxPasswordUnits)
        return false;
    // The wide call: a narrow one would send the DN and the password through the code page, and
    // best fit would bind as another entry (o-macron read as o) or with another password.
    return ldap_simple_bind_sW(session, const_cast<WCHAR *>(userDn), const_cast<WCHAR *>(password)) ==
           LDAP_SUCCESS;
}
