#include "connection_settings.h"

#include "settings.h"

#include <wchar.h>

bool ReadTransport(Transport &transport)
{
    WideText tls = ReadSettingWideText(L"tls");
    transport = Transport::Clear;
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

const WCHAR *ReadConnectionSettings(ConnectionSettings &settings)
{
    if (!ReadExactSettingText(L"server", settings.servers))
        return L"server";
    WideText portText;
    if (!ReadExactSettingText(L"port", portText))
        return L"port";
    if (!ReadTransport(settings.transport))
        return L"tls";
    if (!ReadSettingNumber(L"timeout", kDefaultTimeoutSeconds, settings.limitSeconds) ||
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

const char *TransportName(Transport transport)
{
    static const char *const kNames[] = {"clear text", "StartTLS", "LDAPS"};
    return kNames[static_cast<int>(transport)];
}
