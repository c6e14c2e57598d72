#include "directory_session.h"

#include "connection_settings.h"
#include "logon_observer.h"
#include "search_account.h"
#include "server_opening.h"
#include "settings.h"
#include "text_conversion.h"

#include <wchar.h>

DirectorySession::DirectorySession(LdapSession handle, DWORD limitSeconds)
    : handle_(std::move(handle)), limitSeconds_(limitSeconds)
{
}

bool DirectorySession::WaitUntil(DWORD deadline, l_timeval &wait) const
{
    if (!Limited())
        return true;
    const LONG left = static_cast<LONG>(deadline - GetTickCount());
    if (left <= 0)
        return false;
    wait.tv_sec = left / 1000;
    wait.tv_usec = (left % 1000) * 1000;
    return true;
}

ULONG DirectorySession::AwaitResult(ULONG messageId, ULONG expectedType)
{
    l_timeval wait{0, 0};
    const DWORD deadline = Deadline();
    LDAPMessage *rawResult = nullptr;
    const ULONG got = WaitUntil(deadline, wait) ? ldap_result(get(), messageId, LDAP_MSG_ALL,
                                                              Limited() ? &wait : nullptr, &rawResult)
                                                : 0;
    LdapResult result(rawResult);
    if (got == 0) {
        ldap_abandon(get(), messageId);
        Fail();
        return LDAP_TIMEOUT;
    }
    if (got == static_cast<ULONG>(-1) || !result)
        return LDAP_SERVER_DOWN;
    // Another kind of answer under the request's message ID is no answer to it, whatever its code.
    if (got != expectedType)
        return LDAP_PROTOCOL_ERROR;
    return ldap_result2error(get(), result.get(), 0);
}

void DirectorySession::Fail() { handle_.reset(); }

ULONG SimpleBind(DirectorySession &session, const WCHAR *dn, const WCHAR *password)
{
    // Asynchronous even without a limit, so that the answer's kind is checked: the synchronous
    // calls take any message under the bind's ID for its answer.
    const ULONG messageId = dn ? ldap_simple_bindW(session.get(), const_cast<WCHAR *>(dn), const_cast<WCHAR *>(password))
                               : ldap_simple_bindA(session.get(), nullptr, nullptr);
    return messageId == static_cast<ULONG>(-1) ? ULONG(LDAP_SERVER_DOWN)
                                               : session.AwaitResult(messageId, LDAP_RES_BIND);
}

DirectorySession OpenDirectorySession(LogonObserver *observer)
{
    ConnectionSettings settings;
    if (ReadConnectionSettings(settings))
        return {};
    // The search account's password lives only until the session is open (or none could be).
    SessionIdentity identity;
    if (!ReadSessionIdentity(identity))
        return {};

    // The library's default, so the new session inherits it. Wine answers a null session with
    // LDAP_PARAM_ERROR; the session's own option is the one that counts.
    ULONG defaultVersion = LDAP_VERSION3;
    ldap_set_option(nullptr, LDAP_OPT_PROTOCOL_VERSION, &defaultVersion);

    // Several servers, separated by blanks or tabs: one at a time, each within the limit, since a
    // client given the whole list moves past a refused server but waits on a silent one. A
    // missing server is one attempt with no host at all: an empty host text makes no session.
    const WCHAR *next = settings.servers.get();
    do {
        WCHAR host[kNarrowTextBlock];
        if (next && !NextServer(next, host))
            break;
        LdapSession handle =
            OpenServerWithin(next ? host : nullptr, settings.port, settings.transport, settings.limitSeconds, identity);
        if (handle) {
            DirectorySession session(std::move(handle), settings.limitSeconds);
            if (observer)
                observer->SessionOpened(next ? host : L"(the client's default host)",
                                        TransportName(settings.transport));
            return session;
        }
    } while (next);
    return {};
}

bool VerifyUserPassword(DirectorySession &session, const WCHAR *userDn, const WCHAR *password, LogonObserver *trace)
{
    if (!session || !userDn || !*userDn || !password || !*password ||
        wcsnlen(password, kMaxPasswordUnits + 1) > kMaxPasswordUnits || !IsExactText(password))
        return false;
    // Wide: best fit would bind as another entry (o-macron read as o) or with another password.
    const bool accepted = SimpleBind(session, userDn, password) == LDAP_SUCCESS;
    if (trace)
        trace->PasswordChecked(accepted);
    return accepted;
}
