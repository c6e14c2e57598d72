// Opening the session on one server, bounded by the time limit whatever the server does.
//
// Neither Windows' client nor Wine's bounds every step of an opening: the StartTLS exchange and
// its handshake, an LDAPS handshake and (under Wine) the TCP connect inside the first bind may
// wait for as long as the server is silent. So each server is opened on a thread of its own,
// which holds its own reference to the DLL; the logon waits for it at most the limit and then
// moves on. A thread left behind finishes on its own: it unbinds whatever it opened, releases
// what it was given and unloads its reference with FreeLibraryAndExitThread.
#pragma once

#include "ldap_holders.h"
#include "search_account.h"

enum class Transport { Clear, StartTls, Ldaps };

// The session on `host` (none: the client's default host), ready for searches: v3, no referral
// chasing, the transport, the bind as `identity`. Empty when the server did not get that far
// within `limitSeconds` (0: no limit), or a thread could not be started.
LdapSession OpenServerWithin(const WCHAR *host, ULONG port, Transport transport, DWORD limitSeconds,
                             const SessionIdentity &identity);
