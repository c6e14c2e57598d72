#include "opening_diagnosis.h"

#include "bounded_run.h"
#include "check_report.h"
#include "directory_session.h"
#include "search_account.h"
#include "server_opening.h"
#include "settings.h"
#include "text_conversion.h"

#include <stdio.h>
#include <wchar.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr DWORD kDefaultTimeoutSeconds = 15;
constexpr ULONG kLdapsDefaultPort = 636;

enum class Stage { Connect, StartTls, Bind };

// One server's opening, shared by the check and the thread that tries it (RunWithin).
struct Trial {
    std::wstring host;
    ULONG port = 0;
    Transport transport = Transport::Clear;
    DWORD limitSeconds = 0;
    SessionIdentity identity;
    Stage stage = Stage::Connect; // the step the server answered last; Connect: it answered none
    ULONG code = LDAP_SUCCESS;    // its answer there
};

// The codes the client makes up when it could not reach the server, or not in time: no answer of
// the server's.
bool IsClientSide(ULONG code)
{
    return code == LDAP_SERVER_DOWN || code == LDAP_CONNECT_ERROR || code == LDAP_TIMEOUT;
}

// The steps of Corvane's own opening, stopping at the first that fails.
void Open(Trial &trial)
{
    LdapSession handle(trial.transport == Transport::Ldaps
                           ? ldap_sslinitW(const_cast<WCHAR *>(trial.host.c_str()), trial.port, 1)
                           : ldap_initW(const_cast<WCHAR *>(trial.host.c_str()), trial.port));
    if (!handle)
        return;
    ULONG version = LDAP_VERSION3;
    if (ldap_set_option(handle.get(), LDAP_OPT_PROTOCOL_VERSION, &version) != LDAP_SUCCESS ||
        ldap_set_option(handle.get(), LDAP_OPT_REFERRALS, LDAP_OPT_OFF) != LDAP_SUCCESS)
        return;
    DirectorySession session(std::move(handle), trial.limitSeconds);
    l_timeval wait{static_cast<LONG>(trial.limitSeconds), 0};
    if (session.Limited() && ldap_connect(session.get(), &wait) != LDAP_SUCCESS)
        return;
    if (trial.transport == Transport::StartTls) {
        ULONG serverCode = 0;
        LDAPMessage *raw = nullptr;
        ULONG code = ldap_start_tls_sW(session.get(), &serverCode, &raw, nullptr, nullptr);
        LdapResult result(raw);
        if (code != LDAP_SUCCESS) {
            if (serverCode != LDAP_SUCCESS)
                code = serverCode;
            if (!IsClientSide(code)) {
                trial.stage = Stage::StartTls;
                trial.code = code;
            }
            return;
        }
    }
    const ULONG code = SimpleBind(session, trial.identity.dn.get(), trial.identity.password.get());
    if (!IsClientSide(code)) {
        trial.stage = Stage::Bind;
        trial.code = code;
    }
}

// The trial as far as it got within the limit (and a little more, for the thread to end);
// Stage::Connect when it did not end in time.
Stage Run(const std::shared_ptr<Trial> &trial)
{
    const DWORD wait = trial->limitSeconds ? 1000 * trial->limitSeconds + 2000 : INFINITE;
    return RunWithin(wait, trial, Open) ? trial->stage : Stage::Connect;
}

std::string Narrow(const std::wstring &text)
{
    NarrowText narrow = ToNarrowText(text.c_str());
    return narrow ? narrow.get() : "(a name not exact UTF-16)";
}

struct Finding {
    const WCHAR *setting;
    std::string what;
};

// What the server's answer says about the settings; no setting when it says nothing about them
// (the trial is read only once its thread has ended).
Finding Explain(const Trial &trial, Stage stage, bool tlsSet)
{
    if (stage == Stage::Connect)
        return {nullptr, ""};
    const std::string host = Narrow(trial.host), error = LdapErrorText(trial.code);
    const bool anonymous = !trial.identity.dn;
    if (stage == Stage::Bind && trial.code == LDAP_SUCCESS)
        return {L"timeout", host + " took the bind only when asked again: it may be too slow for the time limit"};
    if (stage == Stage::StartTls)
        return {L"tls", host + " did not start TLS (" + error +
                            "): set tls to ldaps, or remove it, as the server offers"};
    if ((trial.code == LDAP_STRONG_AUTH_REQUIRED || trial.code == LDAP_CONFIDENTIALITY_REQUIRED) && !tlsSet)
        return {L"tls",
                host + " refused the bind (" + error + "): this server requires TLS: set tls (starttls or ldaps)"};
    if (anonymous && (trial.code == LDAP_INAPPROPRIATE_AUTH || trial.code == LDAP_UNWILLING_TO_PERFORM ||
                      trial.code == LDAP_STRONG_AUTH_REQUIRED))
        return {L"bind_dn", host + " refused the anonymous bind (" + error +
                                "): this server requires a search account: set bind_dn (and corvane-admin "
                                "set-bind-password)"};
    if (!anonymous && trial.code == LDAP_INVALID_CREDENTIALS)
        return {L"bind_dn", host + " refused the search account's bind (" + error +
                                "): check bind_dn, and store its password again (corvane-admin set-bind-password)"};
    return {L"server",
            host + " refused the " + (anonymous ? "anonymous" : "search account's") + " bind (" + error + ")"};
}

} // namespace

void DiagnoseOpening()
{
    // The settings as Corvane reads them; what the offline part found wrong with them is
    // reported there, and a value that refuses every logon never gets this far.
    WideText servers = ReadSettingWideText(L"server"), tls = ReadSettingWideText(L"tls");
    NarrowText port = ReadSettingText(L"port");
    Transport transport = Transport::Clear;
    if (tls)
        transport = _wcsicmp(tls.get(), L"ldaps") == 0 ? Transport::Ldaps : Transport::StartTls;
    DWORD limitSeconds = kDefaultTimeoutSeconds;
    ReadSettingNumber(L"timeout", kDefaultTimeoutSeconds, limitSeconds);
    const ULONG portNumber = !port && transport == Transport::Ldaps ? kLdapsDefaultPort : ParsePortText(port.get());

    std::vector<std::wstring> hosts;
    for (const WCHAR *next = servers ? servers.get() : L""; *next;) {
        next += wcsspn(next, L" \t");
        const size_t length = wcscspn(next, L" \t");
        if (length)
            hosts.emplace_back(next, length);
        next += length;
    }
    std::vector<Finding> findings;
    for (const std::wstring &host : hosts) {
        auto trial = std::make_shared<Trial>();
        trial->host = host;
        trial->port = portNumber;
        trial->transport = transport;
        trial->limitSeconds = limitSeconds;
        if (!ReadSessionIdentity(trial->identity))
            break; // reported offline: a search account without its password
        Finding finding = Explain(*trial, Run(trial), tls != nullptr);
        if (finding.setting)
            findings.push_back(std::move(finding));
    }
    if (findings.empty()) {
        Problem(L"server", "no server answered: every logon gets \"Error connecting to server\"");
        return;
    }
    puts("  no server completed the session's bind: every logon gets \"Error connecting to server\"");
    for (const Finding &finding : findings)
        Problem(finding.setting, finding.what.c_str());
}
