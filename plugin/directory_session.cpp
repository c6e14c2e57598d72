#include "directory_session.h"

#include "logon_observer.h"
#include "server_opening.h"
#include "text_conversion.h"

#include <wchar.h>

DirectorySession::DirectorySession(LdapSession handle, DWORD limitSeconds, const LogonClock *clock)
    : handle_(std::move(handle)), limitSeconds_(limitSeconds), clock_(clock)
{
}

ULONGLONG DirectorySession::Deadline() const
{
    const DWORD waitMs = clock_ ? clock_->WaitMs(limitSeconds_) : limitSeconds_ ? 1000 * limitSeconds_ : INFINITE;
    return waitMs == INFINITE ? LogonClock::kUnbounded : GetTickCount64() + waitMs;
}

bool DirectorySession::WaitUntil(ULONGLONG deadline, l_timeval &wait) const
{
    if (!Limited())
        return true;
    const ULONGLONG now = GetTickCount64();
    if (deadline <= now)
        return false;
    const ULONGLONG left = deadline - now; // at most a day
    wait.tv_sec = static_cast<LONG>(left / 1000);
    wait.tv_usec = static_cast<LONG>(left % 1000) * 1000;
    return true;
}

ULONG DirectorySession::AwaitResult(ULONG messageId, ULONG expectedType, LdapWideText *serverText)
{
    l_timeval wait{0, 0};
    const ULONGLONG deadline = Deadline();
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
    if (serverText) {
        ULONG code = LDAP_OTHER;
        WCHAR *text = nullptr;
        if (ldap_parse_resultW(get(), result.get(), &code, nullptr, &text, nullptr, nullptr, FALSE) == LDAP_SUCCESS) {
            serverText->reset(text);
            return code;
        }
    }
    return ldap_result2error(get(), result.get(), 0);
}

void DirectorySession::Fail() { handle_.reset(); }

ULONG SimpleBind(DirectorySession &session, const WCHAR *dn, const WCHAR *password, bool *sent,
                 LdapWideText *serverText)
{
    // Asynchronous even without a limit, so that the answer's kind is checked: the synchronous
    // calls take any message under the bind's ID for its answer.
    const ULONG messageId = dn ? ldap_simple_bindW(session.get(), const_cast<WCHAR *>(dn), const_cast<WCHAR *>(password))
                               : ldap_simple_bindA(session.get(), nullptr, nullptr);
    if (sent)
        *sent = messageId != static_cast<ULONG>(-1);
    return messageId == static_cast<ULONG>(-1) ? ULONG(LDAP_SERVER_DOWN)
                                               : session.AwaitResult(messageId, LDAP_RES_BIND, serverText);
}

namespace {

DirectorySession OpenOne(const ConnectionSettings &settings, const SessionIdentity &identity, const WCHAR *host,
                         const LogonClock &clock, LogonObserver *observer, ServerOpening &opening)
{
    // The library's default, so the new session inherits it. Wine answers a null session with
    // LDAP_PARAM_ERROR; the session's own option is the one that counts.
    ULONG defaultVersion = LDAP_VERSION3;
    ldap_set_option(nullptr, LDAP_OPT_PROTOCOL_VERSION, &defaultVersion);
    LdapSession handle = OpenServerWithin(host, settings.port, settings.transport, settings.limitSeconds,
                                          clock.WaitMs(settings.limitSeconds), identity, &opening);
    if (observer)
        observer->ServerTried(host, settings, opening);
    if (!handle)
        return {};
    if (observer)
        observer->SessionOpened(host ? host : L"(the client's default host)", TransportName(settings.transport));
    return DirectorySession(std::move(handle), settings.limitSeconds, &clock);
}

} // namespace

DirectorySession OpenOneServer(const ConnectionSettings &settings, const SessionIdentity &identity,
                               const WCHAR *host, const LogonClock &clock, LogonObserver *observer)
{
    ServerOpening opening;
    return OpenOne(settings, identity, host, clock, observer, opening);
}

DirectorySession OpenDirectorySession(const SettingsReader &reader, LogonClock &clock, LogonObserver *observer,
                                      bool *noServerAnswered)
{
    bool unanswered = false;
    if (!noServerAnswered)
        noServerAnswered = &unanswered;
    *noServerAnswered = false;
    ConnectionSettings settings;
    if (ReadConnectionSettings(reader, settings))
        return {};
    clock.Bound(CountServers(settings.servers.get()), settings.limitSeconds);
    // The search account's password lives only until the session is open (or none could be).
    SessionIdentity identity;
    if (!ReadSessionIdentity(reader, identity))
        return {};

    // Several servers, separated by blanks or tabs: one at a time, each within the limit, since a
    // client given the whole list moves past a refused server but waits on a silent one. A
    // missing server is one attempt with no host at all: an empty host text makes no session.
    const WCHAR *next = settings.servers.get();
    bool answered = false, tried = false;
    do {
        WCHAR host[kNarrowTextBlock];
        if (next && !NextServer(next, host))
            break;
        ServerOpening opening;
        DirectorySession session = OpenOne(settings, identity, next ? host : nullptr, clock, observer, opening);
        if (session)
            return session;
        tried = true;
        answered = answered || !ServerSaidNothing(opening);
        if (identity.dn && RefusedTheAccount(opening))
            break; // every server holds the same account: the next would count one more refusal
    } while (next);
    *noServerAnswered = tried && !answered;
    return {};
}

bool VerifyUserPassword(DirectorySession &session, const WCHAR *userDn, const WCHAR *password, LogonObserver *trace)
{
    if (!session || !userDn || !*userDn || !password || !*password ||
        wcsnlen(password, kMaxPasswordUnits + 1) > kMaxPasswordUnits || !IsExactText(password))
        return false;
    // Wide: best fit would bind as another entry (o-macron read as o) or with another password.
    // The server's own words are read only for a trace: the logon itself decides by the code.
    LdapWideText serverText;
    const ULONG code = SimpleBind(session, userDn, password, nullptr, trace ? &serverText : nullptr);
    const bool accepted = code == LDAP_SUCCESS;
    if (trace) {
        trace->PasswordChecked(accepted);
        if (!accepted)
            trace->PasswordRefused(code, serverText.get());
    }
    return accepted;
}
