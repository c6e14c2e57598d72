// Opening the session on one server, bounded by the time limit whatever the server does.
//
// Neither Windows' client nor Wine's bounds every step of an opening: the StartTLS exchange and
// its handshake, an LDAPS handshake and (under Wine) the TCP connect inside the first bind may
// wait for as long as the server is silent. So each server is opened on a thread of its own,
// which holds its own reference to the DLL; the logon waits for it at most the limit and then
// moves on. A thread left behind finishes on its own: it unbinds whatever it opened, releases
// what it was given and unloads its reference with FreeLibraryAndExitThread.
//
// A server that stays silent, and a user who keeps trying, would pile such threads up in the
// host, each with a socket and a reference to the DLL: at most kMaxOpeningsLeftBehind may be
// left behind at a time, and while that many are, an opening fails at once, as a silent
// server's does.
#pragma once

#include "ldap_holders.h"
#include "search_account.h"

enum class Transport { Clear, StartTls, Ldaps };

// Openings abandoned by their logons whose threads still run. Openings that run at the same time
// may each be abandoned at once, so the count may pass it by as many.
constexpr LONG kMaxOpeningsLeftBehind = 4;

// The step at which an opening stopped.
enum class OpeningStep {
    Start,    // the client made no session (ldap_initW, ldap_sslinitW, the options)
    Connect,  // no connection: refused, lost, or the LDAPS handshake failed
    StartTls, // the server would not start TLS, or the handshake failed
    Bind,     // the session's bind was answered, with `code`
};

// What one server's opening came to, for those who report it (corvane-admin).
struct ServerOpening {
    bool opened = false;   // the bind succeeded in time: the session is the logon's
    bool timedOut = false; // the logon stopped waiting for it
    bool notTried = false; // too many openings left behind (or no thread could start): failed at once
    // The same bind (bind_dn and stored password) was refused with invalidCredentials in this
    // process less than kRefusedBindMemoMs ago, `refusedMsAgo` before: nothing was sent.
    bool refusedBefore = false;
    ULONGLONG refusedMsAgo = 0;
    OpeningStep step = OpeningStep::Start; // the last step taken
    ULONG code = LDAP_SUCCESS;             // that step's code: the server's answer or the client's
    LdapWideText serverText;               // the server's diagnostic message of the bind, if any
};

// Whether the search account's bind was refused, now or before: another server of the list would
// be asked with the same password, and count it against the same account.
inline bool RefusedTheAccount(const ServerOpening &opening)
{
    return opening.refusedBefore || (opening.step == OpeningStep::Bind && opening.code == LDAP_INVALID_CREDENTIALS);
}

// The opening ended before the server said anything: no connection, no answer in time, or not
// tried for want of time or threads. A server that refused StartTLS or the bind, or whose
// handshake failed, answered; so did one whose refusal of the search account the memo holds.
inline bool ServerSaidNothing(const ServerOpening &opening)
{
    if (opening.opened || opening.refusedBefore)
        return false;
    return opening.timedOut || opening.notTried || opening.step == OpeningStep::Start ||
           opening.step == OpeningStep::Connect;
}

// The session on `host` (none: the client's default host), ready for searches: v3, no referral
// chasing, the transport, the bind as `identity`. Each of the opening's own requests waits at
// most `limitSeconds` (0: no limit); the logon waits for the whole of it at most `waitMs`
// (INFINITE: without end). Empty when the server did not get that far in time, or a thread could
// not be started. Empty at once, with nothing sent, when the memo holds the search account's bind
// as refused; a bind refused with invalidCredentials goes into it, also after the logon stopped
// waiting. `report`, when given, receives what the opening came to.
LdapSession OpenServerWithin(const WCHAR *host, ULONG port, Transport transport, DWORD limitSeconds, DWORD waitMs,
                             const SessionIdentity &identity, ServerOpening *report = nullptr);

// The openings left behind now (for the tests' and tools' reports).
LONG OpeningsLeftBehind();
