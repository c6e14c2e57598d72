#include "directory_session.h"

#include "settings.h"

#include <wchar.h>

LDAP *DirectorySession = nullptr;

ULONG ParsePortText(const char *text)
{
    if (!text)
        return 0;
    const char *p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    // No range check; unsigned arithmetic keeps an overlong number defined (it wraps).
    ULONG number = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        number = number * 10 + static_cast<ULONG>(*p - '0');
    return negative ? 0 - number : number;
}

bool OpenDirectorySession()
{
    {
        GlobalText server = ReadSettingText(L"server");
        GlobalText port = ReadSettingText(L"port");
        const ULONG portNumber = ParsePortText(port.get());

        // The library's default, so the new session inherits it. Wine answers a null session with
        // LDAP_PARAM_ERROR; the bind below decides whatever this returns.
        ULONG version = LDAP_VERSION3;
        ldap_set_option(nullptr, LDAP_OPT_PROTOCOL_VERSION, &version);

        // A missing server must pass no host at all: an empty host text makes no session.
        DirectorySession = ldap_initA(server.get(), portNumber);
    }
    if (!DirectorySession)
        return false;
    // Windows' client starts a session at v2 whatever the library default says; the option must
    // be set on the session itself, before its first bind. A session that will not speak v3 is
    // not one to log on through.
    ULONG version = LDAP_VERSION3;
    if (ldap_set_option(DirectorySession, LDAP_OPT_PROTOCOL_VERSION, &version) == LDAP_SUCCESS &&
        ldap_simple_bind_sA(DirectorySession, nullptr, nullptr) == LDAP_SUCCESS)
        return true;
    CloseDirectorySession();
    return false;
}

bool VerifyUserPassword(const WCHAR *userDn, const WCHAR *password)
{
    if (!DirectorySession || !userDn || !*userDn || !password || !*password ||
        wcsnlen(password, kMaxPasswordUnits + 1) > kMaxPasswordUnits)
        return false;
    // The wide call: a narrow one would send the DN and the password through the code page, and
    // best fit would bind as another entry (o-macron read as o) or with another password.
    return ldap_simple_bind_sW(DirectorySession, const_cast<WCHAR *>(userDn), const_cast<WCHAR *>(password)) ==
           LDAP_SUCCESS;
}

void CloseDirectorySession()
{
    if (DirectorySession)
        ldap_unbind(DirectorySession);
    DirectorySession = nullptr;
}
