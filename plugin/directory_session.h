// The directory session of one logon: opened with an anonymous bind on the first server that
// answers, closed when its holder goes. Every request on it waits at most the time limit.
#pragma once

#include "ldap_holders.h"

#include <windows.h>
#include <winldap.h>

class LogonObserver;

// The open session of a logon and its time limit. Ending the holder unbinds the session, on
// every path; a request that runs out of time, or an answer that cannot be trusted, closes it at
// once (Fail), and the logon then refuses.
class DirectorySession {
public:
    DirectorySession() = default;
    DirectorySession(LdapSession handle, DWORD limitSeconds);

    LDAP *get() const { return handle_.get(); }
    explicit operator bool() const { return handle_ != nullptr; }
    LdapSession TakeHandle() { return std::move(handle_); }

    DWORD LimitSeconds() const { return limitSeconds_; }
    // When a request started now must be answered by: GetTickCount() plus the limit.
    DWORD Deadline() const { return GetTickCount() + 1000 * limitSeconds_; }
    // The wait left until `deadline` (none without a limit); false when none is left.
    bool WaitUntil(DWORD deadline, l_timeval &wait) const;
    bool Limited() const { return limitSeconds_ != 0; }

    // Waits (within the limit) for the answer to the request `messageId`, which must be a message
    // of `expectedType`, and gives its result code. Out of time: the request is abandoned and the
    // session closed, LDAP_TIMEOUT. Any other kind of message: LDAP_PROTOCOL_ERROR.
    ULONG AwaitResult(ULONG messageId, ULONG expectedType);

    // Every search also carries Active Directory's domain-scope control.
    bool domainScope = false;

    // The session ends here, whatever else was pending; nothing more is sent on it.
    void Fail();

private:
    LdapSession handle_;
    DWORD limitSeconds_ = 0;
};

// A session that speaks LDAP v3, chases no referral and is bound (anonymously, or as the search
// account), on the first of the servers in `server` (separated by blanks or tabs, each
// host[:port]) that gets that far within the time limit; empty when there is none, and then no
// session is left open. Also empty when `server`, `port`, `tls` or `timeout` hold a value Corvane
// does not understand.
DirectorySession OpenDirectorySession(LogonObserver *observer = nullptr);

// True exactly when the server accepts a simple bind as userDn with password, both passed on as
// they are (the client sends them in UTF-8). An empty or missing DN or password gives false
// without any request, so an empty password can never bind anonymously; so does a password of
// more than kMaxPasswordUnits UTF-16 units, one that is not exact UTF-16, and a session that is
// no longer open. `trace`, when given, hears whether a bind was accepted.
constexpr size_t kMaxPasswordUnits = 1023;
bool VerifyUserPassword(DirectorySession &session, const WCHAR *userDn, const WCHAR *password,
                        LogonObserver *trace = nullptr);

// A simple bind within the session's limit. No DN: the anonymous bind.
ULONG SimpleBind(DirectorySession &session, const WCHAR *dn, const WCHAR *password);
