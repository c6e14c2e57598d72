#include "directory_session.h"

#include "settings.h"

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
    if (ldap_simple_bind_sA(DirectorySession, nullptr, nullptr) == LDAP_SUCCESS)
        return true;
    CloseDirectorySession();
    return false;
}

bool VerifyUserPassword(const char *userDn, const char *password)
{
    if (!DirectorySession || !userDn || !*userDn || !password || !*password)
        return false;
    return ldap_simple_bind_sA(DirectorySession, const_cast<char *>(userDn), const_cast<char *>(password)) ==
           LDAP_SUCCESS;
}

void CloseDirectorySession()
{
    if (DirectorySession)
        ldap_unbind(DirectorySession);
    DirectorySession = nullptr;
}
