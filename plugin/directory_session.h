// The directory session of one logon: opened with an anonymous bind on the first server that
// answers, closed when its holder goes. Every request on it waits at most the time limit.
#pragma once

#include <windows.h>
#include <winldap.h>

#include <memory>

class LogonObserver;

struct LdapUnbind {
    void operator()(LDAP *session) const { ldap_unbind(session); }
};
using LdapSession = std::unique_ptr<LDAP, LdapUnbind>;

// The open session of a logon and its time limit. Ending the holder unbinds the session, on
// every path; a request that runs out of time closes it at once, and the logon then refuses.
class DirectorySession {
public:
    DirectorySession() = default;
    DirectorySession(LdapSession handle, ULONG limitSeconds);

    LDAP *get() const { return handle_.get(); }
    explicit operator bool() const { return handle_ != nullptr; }

    // The wait for one request: none when there is no limit (a limit of 0).
    l_timeval *Limit() { return limited_ ? &limit_ : nullptr; }

    // Waits (within the limit) for the answer to the request `messageId` and gives its result
    // code. Out of time: the request is abandoned, the session closed, LDAP_TIMEOUT.
    ULONG AwaitResult(ULONG messageId);

    // Told of every search and finding; none for the plug-in itself.
    LogonObserver *observer = nullptr;

    // After a request ran out of time: the session ends here, whatever else was pending.
    void CloseAfterTimeout();
    bool TimedOut() const { return timedOut_; }

private:
    LdapSession handle_;
    l_timeval limit_{0, 0};
    bool limited_ = false;
    bool timedOut_ = false;
};

// A session that speaks LDAP v3 and is bound anonymously, on the first of the servers in
// `server` (blank-separated, each host[:port]) that gets that far within the time limit; empty
// when there is none, and then no session is left open. Also empty when `tls` or `timeout`
// hold a value Corvane does not understand.
DirectorySession OpenDirectorySession(LogonObserver *observer = nullptr);

// True exactly when the server accepts a simple bind as userDn with password, both passed on as
// they are (the client sends them in UTF-8). An empty or missing DN or password gives false
// without any request, so an empty password can never bind anonymously; so does a password of
// more than kMaxPasswordUnits UTF-16 units, and a session that is no longer open.
constexpr size_t kMaxPasswordUnits = 1023;
bool VerifyUserPassword(DirectorySession &session, const WCHAR *userDn, const WCHAR *password);
