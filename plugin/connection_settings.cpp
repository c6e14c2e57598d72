#include "connection_settings.h"

#include "settings.h"

#include <wchar.h>

bool ReadTransport(const SettingsReader &reader, Transport &transport)
{
    WideText tls;
    transport = Transport::Clear;
    if (!reader.ReadText(L"tls", tls))
        return false;
    if (!tls)
        return true;
    if (_wcsicmp(tls.get(), L"starttls") == 0)
        transport = Transport::StartTls;
    else if (_wcsicmp(tls.get(), L"ldaps") == 0)
        transport = Transport::Ldaps;
    else
        return false;
    return true;
}

namespace {

bool IsBlank(WCHAR c) { return c == L' ' || c == L'\t'; }

} // namespace

const WCHAR *ReadConnectionSettings(const SettingsReader &reader, ConnectionSettings &settings)
{
    if (!reader.ReadExactText(L"server", settings.servers))
        return L"server";
    WideText portText;
    if (!reader.ReadExactText(L"port", portText))
        return L"port";
    if (!ReadTransport(reader, settings.transport))
        return L"tls";
    if (!reader.ReadNumber(L"timeout", kDefaultTimeoutSeconds, settings.limitSeconds) ||
        settings.limitSeconds > kMaxTimeoutSeconds)
        return L"timeout";
    // A missing port is 636 for LDAPS; otherwise the port text as it is, 0 without digits.
    NarrowText port = ToNarrowText(portText.get());
    settings.port = !port && settings.transport == Transport::Ldaps ? kLdapsDefaultPort : ParsePortText(port.get());
    return nullptr; // the port's texts are released here, before any request
}

bool NextServer(const WCHAR *&next, WCHAR (&host)[kNarrowTextBlock])
{
    while (IsBlank(*next))
        ++next;
    const size_t length = wcscspn(next, L" \t");
    if (length == 0)
        return false;
    wmemcpy(host, next, length); // fits: a setting holds at most 1023 units
    host[length] = 0;
    next += length;
    return true;
}

ULONG CountServers(const WCHAR *servers)
{
    if (!servers)
        return 1;
    ULONG count = 0;
    WCHAR host[kNarrowTextBlock];
    for (const WCHAR *next = servers; NextServer(next, host);)
        ++count;
    return count;
}

const char *TransportName(Transport transport)
{
    static const char *const kNames[] = {"clear text", "StartTLS", "LDAPS"};
    return kNames[static_cast<int>(transport)];
}
