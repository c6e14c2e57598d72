#include "directory_session.h"

#include "ldap_holders.h"
#include "logon_observer.h"
#include "search_account.h"
#include "settings.h"
#include "text_conversion.h"

#include <string.h>
#include <wchar.h>

namespace {

// Without a `timeout` setting every request waits at most this long.
constexpr DWORD kDefaultTimeoutSeconds = 15;
constexpr ULONG kLdapsDefaultPort = 636;

enum class Transport { Clear, StartTls, Ldaps };

// The `tls` setting; false for a value that names no transport.
bool ReadTransport(Transport &transport)
{
    NarrowText tls = ReadSettingText(L"tls");
    transport = Transport::Clear;
    if (!tls)
        return true;
    if (_stricmp(tls.get(), "starttls") == 0)
        transport = Transport::StartTls;
    else if (_stricmp(tls.get(), "ldaps") == 0)
        transport = Transport::Ldaps;
    else
        return false;
    return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A simple bind within the session's limit: without a limit the synchronous call, with one the
// asynchronous call and AwaitResult. No DN: the anonymous bind. DN and password go wide, as the
// directory holds them; a narrow call would send them through the code page.
ULONG SimpleBind(DirectorySession &session, WCHAR *dn, WCHAR *password)
{
    if (!session.Limit())
        return dn ? ldap_simple_bind_sW(session.get(), dn, password) : ldap_simple_bind_sA(session.get(), nullptr, nullptr);
    const ULONG messageId =
        dn ? ldap_simple_bindW(session.get(), dn, password) : ldap_simple_bindA(session.get(), nullptr, nullptr);
    return messageId == static_cast<ULONG>(-1) ? ULONG(LDAP_SERVER_DOWN) : session.AwaitResult(messageId);
}

// One server's session, made ready for searches: v3, the transport, the anonymous bind. Empty
// when this server does not get that far; nothing of it is then left open.
DirectorySession OpenOn(const char *host, ULONG port, Transport transport, DWORD limitSeconds,
                        const SessionIdentity &identity)
{
    LdapSession handle(transport == Transport::Ldaps ? ldap_sslinitA(const_cast<char *>(host), port, 1)
                                                     : ldap_initA(const_cast<char *>(host), port));
    if (!handle)
        return {};
    // Windows' client starts a session at v2 whatever the library default says; the option must
    // be set on the session itself, before its first bind. A session that will not speak v3 is
    // not one to log on through.
    ULONG version = LDAP_VERSION3;
    if (ldap_set_option(handle.get(), LDAP_OPT_PROTOCOL_VERSION, &version) != LDAP_SUCCESS)
        return {};
    DirectorySession session(std::move(handle), limitSeconds);

    // Windows' client connects here within the limit (an LDAPS handshake included). Wine's
    // returns at once and connects with the first request, which AwaitResult bounds.
    if (session.Limit() && ldap_connect(session.get(), session.Limit()) != LDAP_SUCCESS)
        return {};
    if (transport == Transport::StartTls) {
        // No fall-back: a server that will not start TLS gets no bind, not even an anonymous one.
        ULONG serverCode = 0;
        LDAPMessage *rawResult = nullptr;
        const ULONG code = ldap_start_tls_sA(session.get(), &serverCode, &rawResult, nullptr, nullptr);
        LdapResult result(rawResult);
        if (code != LDAP_SUCCESS)
            return {};
    }
    // Anonymously, or as the search account.
    if (SimpleBind(session, identity.dn.get(), const_cast<WCHAR *>(identity.password.get())) != LDAP_SUCCESS)
        return {};
    return session;
}

} // namespace

DirectorySession::DirectorySession(LdapSession handle, ULONG limitSeconds)
    : handle_(std::move(handle)), limit_{static_cast<LONG>(limitSeconds), 0}, limited_(limitSeconds != 0)
{
}

ULONG DirectorySession::AwaitResult(ULONG messageId)
{
    LDAPMessage *rawResult = nullptr;
    const ULONG got = ldap_result(get(), messageId, LDAP_MSG_ALL, Limit(), &rawResult);
    LdapResult result(rawResult);
    if (got == 0) {
        ldap_abandon(get(), messageId);
        CloseAfterTimeout();
        return LDAP_TIMEOUT;
    }
    if (got == static_cast<ULONG>(-1) || !result)
        return LDAP_SERVER_DOWN;
    return ldap_result2error(get(), result.get(), 0);
}

void DirectorySession::CloseAfterTimeout()
{
    timedOut_ = true;
    handle_.reset();
}

DirectorySession OpenDirectorySession(LogonObserver *observer)
{
    // The servers are copied and both texts released before any request, as with one server.
    char servers[kNarrowTextBlock];
    bool anyServer;
    ULONG portNumber;
    Transport transport;
    DWORD limitSeconds;
    {
        NarrowText server = ReadSettingText(L"server");
        NarrowText port = ReadSettingText(L"port");
        if (!ReadTransport(transport) || !ReadSettingNumber(L"timeout", kDefaultTimeoutSeconds, limitSeconds))
            return {};
        anyServer = server != nullptr;
        if (anyServer)
            lstrcpynA(servers, server.get(), sizeof servers);
        // A missing port is 636 for LDAPS; otherwise the port text as it is, 0 without digits.
        portNumber = !port && transport == Transport::Ldaps ? kLdapsDefaultPort : ParsePortText(port.get());
    }

    // The search account's password lives only until the session is open (or none could be).
    SessionIdentity identity;
    if (!ReadSessionIdentity(identity))
        return {};

    // The library's default, so the new session inherits it. Wine answers a null session with
    // LDAP_PARAM_ERROR; the session's own option is the one that counts.
    ULONG defaultVersion = LDAP_VERSION3;
    ldap_set_option(nullptr, LDAP_OPT_PROTOCOL_VERSION, &defaultVersion);

    // Several servers, blank-separated: one at a time, each within the limit, since a client
    // given the whole list moves past a refused server but waits on a silent one. A missing
    // server is one attempt with no host at all: an empty host text makes no session.
    static const char *const kTransportNames[] = {"clear text", "StartTLS", "LDAPS"};
    const char *next = anyServer ? servers : nullptr;
    do {
        char host[kNarrowTextBlock];
        if (next) {
            while (IsBlank(*next))
                ++next;
            const size_t length = strcspn(next, " \t");
            if (length == 0)
                break;
            memcpy(host, next, length); // fits: `servers` is no longer
            host[length] = 0;
            next += length;
        }
        DirectorySession session = OpenOn(next ? host : nullptr, portNumber, transport, limitSeconds, identity);
        if (session) {
            if (observer) {
                session.observer = observer;
                observer->SessionOpened(next ? host : "(the client's default host)",
                                        kTransportNames[static_cast<int>(transport)]);
            }
            return session;
        }
    } while (next);
    return {};
}

bool VerifyUserPassword(DirectorySession &session, const WCHAR *userDn, const WCHAR *password)
{
    if (!session || !userDn || !*userDn || !password || !*password ||
        wcsnlen(password, kMaxPasswordUnits + 1) > kMaxPasswordUnits)
        return false;
    // Wide: best fit would bind as another entry (o-macron read as o) or with another password.
    const bool accepted =
        SimpleBind(session, const_cast<WCHAR *>(userDn), const_cast<WCHAR *>(password)) == LDAP_SUCCESS;
    if (session.observer)
        session.observer->PasswordChecked(accepted);
    return accepted;
}
