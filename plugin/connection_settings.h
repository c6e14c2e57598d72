// The settings that say where and how a session is opened (server, port, tls, timeout), read and
// interpreted in one place for the plug-in and for corvane-admin.
#pragma once

#include "server_opening.h"
#include "settings.h"
#include "text_blocks.h"
#include "text_conversion.h"

// Without a `timeout` setting every request waits at most this long.
constexpr DWORD kDefaultTimeoutSeconds = 15;
// The most that `timeout` may say: a day. More is taken for a fault, not for patience.
constexpr DWORD kMaxTimeoutSeconds = 86400;
constexpr ULONG kLdapsDefaultPort = 636;

struct ConnectionSettings {
    WideText servers; // hosts separated by blanks or tabs; none: the client's default host
    ULONG port = 0;   // 0: the client's default
    Transport transport = Transport::Clear;
    DWORD limitSeconds = kDefaultTimeoutSeconds; // 0: no limit
};

// The settings as the plug-in reads them. Null when every one is understood; otherwise the name
// of the first that is not (a server or port not exact UTF-16, a tls naming no transport, a
// timeout that is not a REG_DWORD or is more than a day), and no session may be opened.
const WCHAR *ReadConnectionSettings(const SettingsReader &reader, ConnectionSettings &settings);

// The `tls` setting alone; false for a value that names no transport or is not stored as text.
bool ReadTransport(const SettingsReader &reader, Transport &transport);

// How many servers a logon may try: the hosts of the list, or the client's default host alone.
ULONG CountServers(const WCHAR *servers);

// The next host of the list from `next` on, into `host`, and `next` moved past it; false when
// the list holds no more.
bool NextServer(const WCHAR *&next, WCHAR (&host)[kNarrowTextBlock]);

// "clear text", "StartTLS" or "LDAPS".
const char *TransportName(Transport transport);
