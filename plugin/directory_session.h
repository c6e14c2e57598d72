// The directory session of one logon: opened with an anonymous bind on the first server that
// answers, closed when its holder goes. Every request on it waits at most the time limit.
#pragma once

#include "connection_settings.h"
#include "ldap_holders.h"
#include "logon_clock.h"
#include "search_account.h"

#include <windows.h>
#include <winldap.h>

class LogonObserver;

// The open session of a logon and its time limit. Ending the holder unbinds the session, on
// every path; a request that runs out of time, or an answer that cannot be trusted, closes it at
// once (Fail), and the logon then refuses.
class DirectorySession {
public:
    DirectorySession() = default;
    // `clock`, when given, is the logon's, which must outlive the session: every wait is also cut
    // to what is left of it.
    DirectorySession(LdapSession handle, DWORD limitSeconds, const LogonClock *clock = nullptr);

    LDAP *get() const { return handle_.get(); }
    explicit operator bool() const { return handle_ != nullptr; }
    LdapSession TakeHandle() { return std::move(handle_); }

    DWORD LimitSeconds() const { return limitSeconds_; }
    // When a request started now must be answered by (GetTickCount64): the limit from now, or
    // the end of the logon's bound when that comes first.
    ULONGLONG Deadline() const;
    // The wait left until `deadline` (none without a limit); false when none is left.
    bool WaitUntil(ULONGLONG deadline, l_timeval &wait) const;
    bool Limited() const { return limitSeconds_ != 0; }

    // Waits (within the limit) for the answer to the request `messageId`, which must be a message
    // of `expectedType`, and gives its result code. Out of time: the request is abandoned and the
    // session closed, LDAP_TIMEOUT. Any other kind of message: LDAP_PROTOCOL_ERROR. With
    // `serverText`, the server's diagnostic message of a well-formed answer goes there.
    ULONG AwaitResult(ULONG messageId, ULONG expectedType, LdapWideText *serverText = nullptr);

    // Every search also carries Active Directory's domain-scope control.
    bool domainScope = false;

    // The session ends here, whatever else was pending; nothing more is sent on it.
    void Fail();

private:
    LdapSession handle_;
    DWORD limitSeconds_ = 0;
    const LogonClock *clock_ = nullptr;
};

// A session that speaks LDAP v3, chases no referral and is bound (anonymously, or as the search
// account), on the first of the servers in `server` (separated by blanks or tabs, each
// host[:port]) that gets that far within the time limit; empty when there is none, and then no
// session is left open. Also empty when `server`, `port`, `tls` or `timeout` hold a value Corvane
// does not understand, or bind_dn is set without a password that decrypts: nothing is sent then.
// A search account refused with invalidCredentials ends the list there, and while the memo holds
// that refusal (refused_bind_memo.h) no server is asked at all.
// The clock is bounded by the settings read here, when it was not before. `observer` hears of
// every server tried. `noServerAnswered`, when given, is set when the settings were read and
// every server of the list was tried and said nothing at all (ServerSaidNothing).
DirectorySession OpenDirectorySession(const SettingsReader &settings, LogonClock &clock,
                                      LogonObserver *observer = nullptr, bool *noServerAnswered = nullptr);

// One server of the list (`host` none: the client's default host), opened as above: for
// corvane-admin check, which tries every one. `observer` hears what its opening came to.
DirectorySession OpenOneServer(const ConnectionSettings &settings, const SessionIdentity &identity,
                               const WCHAR *host, const LogonClock &clock, LogonObserver *observer);

// True exactly when the server accepts a simple bind as userDn with password, both passed on as
// they are (the client sends them in UTF-8). An empty or missing DN or password gives false
// without any request, so an empty password can never bind anonymously; so does a password of
// more than kMaxPasswordUnits UTF-16 units, one that is not exact UTF-16, and a session that is
// no longer open. `trace`, when given, hears whether a bind was accepted.
constexpr size_t kMaxPasswordUnits = 1023;
bool VerifyUserPassword(DirectorySession &session, const WCHAR *userDn, const WCHAR *password,
                        LogonObserver *trace = nullptr);

// A simple bind within the session's limit. No DN: the anonymous bind. `sent`, when given, says
// whether the request went out at all (Wine's client connects with the first request);
// `serverText` receives the server's diagnostic message.
ULONG SimpleBind(DirectorySession &session, const WCHAR *dn, const WCHAR *password, bool *sent = nullptr,
                 LdapWideText *serverText = nullptr);
