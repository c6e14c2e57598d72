#include "opening_diagnosis.h"

#include "bounded_run.h"
#include "check_report.h"
#include "directory_layout.h"
#include "directory_session.h"
#include "search_account.h"
#include "settings.h"
#include "text_conversion.h"

#include <wchar.h>

#include <memory>

namespace {

// Wine's client leaves a socket error (10057) for a connection that was refused; Windows' an LDAP
// code. Either way the plug-in sees the server as down.
ULONG ClientError()
{
    const ULONG code = LdapGetLastError();
    return code == LDAP_SUCCESS || code > 0xFF ? ULONG(LDAP_SERVER_DOWN) : code;
}

enum class Stage { Start, Connect, StartTls, Bind };

// One server's opening, shared by the check and the thread that tries it (RunWithin).
struct Trial {
    std::wstring host;
    ULONG port = 0;
    Transport transport = Transport::Clear;
    DWORD limitSeconds = 0;
    SessionIdentity identity;
    Stage stage = Stage::Start; // the step that failed, or Bind when every step was taken
    ULONG code = LDAP_SUCCESS;  // its code: the server's answer, or the client's own error
    std::string serverText;     // the server's diagnostic message, where it gave one
};

std::string Narrow(const WCHAR *text)
{
    NarrowText narrow = text ? ToNarrowText(text) : nullptr;
    return narrow ? narrow.get() : "";
}

// The bind as Corvane sends it, within the limit, keeping the server's own words.
void Bind(Trial &trial, DirectorySession &session)
{
    const WCHAR *dn = trial.identity.dn.get();
    const ULONG messageId =
        dn ? ldap_simple_bindW(session.get(), const_cast<WCHAR *>(dn), const_cast<WCHAR *>(trial.identity.password.get()))
           : ldap_simple_bindA(session.get(), nullptr, nullptr);
    if (messageId == static_cast<ULONG>(-1)) {
        trial.stage = Stage::Connect; // Wine's client connects with the first request
        trial.code = ClientError();
        return;
    }
    trial.stage = Stage::Bind;
    l_timeval wait{static_cast<LONG>(trial.limitSeconds), 0};
    LDAPMessage *raw = nullptr;
    const ULONG got = ldap_result(session.get(), messageId, LDAP_MSG_ALL, session.Limited() ? &wait : nullptr, &raw);
    LdapResult result(raw);
    if (got == 0) {
        trial.code = LDAP_TIMEOUT;
        return;
    }
    if (got != LDAP_RES_BIND || !result) {
        trial.stage = Stage::Connect;
        trial.code = got == static_cast<ULONG>(-1) ? ClientError() : ULONG(LDAP_PROTOCOL_ERROR);
        return;
    }
    ULONG code = LDAP_OTHER;
    WCHAR *rawText = nullptr;
    if (ldap_parse_resultW(session.get(), result.get(), &code, nullptr, &rawText, nullptr, nullptr, FALSE) !=
        LDAP_SUCCESS)
        code = ldap_result2error(session.get(), result.get(), 0);
    LdapWideText text(rawText);
    trial.code = code;
    trial.serverText = Narrow(text.get());
}

// The steps of Corvane's own opening, stopping at the first that fails.
void Open(Trial &trial)
{
    WCHAR *host = trial.host.empty() ? nullptr : const_cast<WCHAR *>(trial.host.c_str());
    LdapSession handle(trial.transport == Transport::Ldaps ? ldap_sslinitW(host, trial.port, 1)
                                                           : ldap_initW(host, trial.port));
    trial.code = handle ? ULONG(LDAP_SUCCESS) : ClientError();
    if (!handle)
        return;
    ULONG version = LDAP_VERSION3;
    if (ldap_set_option(handle.get(), LDAP_OPT_PROTOCOL_VERSION, &version) != LDAP_SUCCESS ||
        ldap_set_option(handle.get(), LDAP_OPT_REFERRALS, LDAP_OPT_OFF) != LDAP_SUCCESS) {
        trial.code = LDAP_LOCAL_ERROR;
        return;
    }
    DirectorySession session(std::move(handle), trial.limitSeconds);
    trial.stage = Stage::Connect;
    l_timeval wait{static_cast<LONG>(trial.limitSeconds), 0};
    if (session.Limited()) {
        trial.code = ldap_connect(session.get(), &wait);
        if (trial.code != LDAP_SUCCESS)
            return;
    }
    if (trial.transport == Transport::StartTls) {
        trial.stage = Stage::StartTls;
        ULONG serverCode = 0;
        LDAPMessage *raw = nullptr;
        trial.code = ldap_start_tls_sW(session.get(), &serverCode, &raw, nullptr, nullptr);
        LdapResult result(raw);
        if (trial.code != LDAP_SUCCESS) {
            if (serverCode != LDAP_SUCCESS)
                trial.code = serverCode;
            return;
        }
    }
    Bind(trial, session);
}

bool NoConnection(ULONG code) { return code == LDAP_SERVER_DOWN || code == LDAP_CONNECT_ERROR; }

// "LDAP error 48, inappropriateAuthentication; the server said: anonymous bind disallowed"
std::string Answer(const Trial &trial)
{
    std::string text = LdapErrorText(trial.code);
    if (!trial.serverText.empty())
        text += "; the server said: " + trial.serverText;
    return text;
}

// What the trial says about the settings (read only once its thread has ended, or never).
void Judge(const Trial &trial, bool ended, ServerTrial &report)
{
    const bool anonymous = !trial.identity.dn;
    const bool tlsSet = trial.transport != Transport::Clear;
    std::string what;
    const WCHAR *setting = L"server";
    if (!ended || trial.code == LDAP_TIMEOUT) {
        what = "timed out after " + std::to_string(trial.limitSeconds) + " s (timeout): the server did not answer";
        if (trial.transport == Transport::Ldaps)
            what += "; a port that speaks clear text never answers the LDAPS handshake: check port and tls";
    } else if (trial.stage == Stage::Start) {
        what = "the client could not start a session (" + LdapErrorText(trial.code) + "): check server and port";
    } else if (trial.stage == Stage::Connect && NoConnection(trial.code)) {
        what = "connection refused or lost (" + LdapErrorText(trial.code) +
               "): nothing answers there: check server and port, and that the directory is running";
        if (trial.transport == Transport::Ldaps)
            what += "; with tls=ldaps also that the port speaks LDAPS and its certificate is trusted";
    } else if (trial.stage == Stage::StartTls) {
        what = "StartTLS refused (" + Answer(trial) + "): set tls to ldaps, or remove it, as the server offers";
        setting = L"tls";
    } else if (trial.stage == Stage::Bind && trial.code == LDAP_SUCCESS) {
        report.opened = true;
        what = std::string(anonymous ? "anonymous bind" : "search account's bind") + " accepted";
    } else if ((trial.code == LDAP_STRONG_AUTH_REQUIRED || trial.code == LDAP_CONFIDENTIALITY_REQUIRED) && !tlsSet) {
        what = "TLS required: the bind was refused (" + Answer(trial) + "): set tls (starttls or ldaps)";
        setting = L"tls";
    } else if (anonymous && (trial.code == LDAP_INAPPROPRIATE_AUTH || trial.code == LDAP_UNWILLING_TO_PERFORM ||
                             trial.code == LDAP_STRONG_AUTH_REQUIRED)) {
        what = "anonymous bind refused (" + Answer(trial) +
               "): this server requires a search account: set bind_dn (and corvane-admin set-bind-password)";
        setting = L"bind_dn";
    } else if (!anonymous && trial.code == LDAP_INVALID_CREDENTIALS) {
        what = "search account's password refused (" + Answer(trial) +
               "): check bind_dn, and run corvane-admin set-bind-password";
        setting = L"bind_dn";
    } else {
        what = std::string(anonymous ? "anonymous bind" : "search account's bind") + " refused (" + Answer(trial) + ")";
    }
    std::string where = trial.host.empty() ? "(the client's default host)" : Narrow(trial.host.c_str());
    if (trial.host.find(L':') == std::wstring::npos) // host:port names its own port
        where += ":" + std::to_string(trial.port ? trial.port : trial.transport == Transport::Ldaps ? 636 : 389);
    report.setting = setting;
    report.line = where + ", " + TransportName(trial.transport) + ": " + what;
}

} // namespace

std::vector<ServerTrial> TryEveryServer(const ConnectionSettings &settings)
{
    std::vector<ServerTrial> reports;
    const WCHAR *next = settings.servers.get();
    do {
        WCHAR host[kNarrowTextBlock] = L"";
        if (next && !NextServer(next, host))
            break;
        auto trial = std::make_shared<Trial>();
        trial->host = host;
        trial->port = settings.port;
        trial->transport = settings.transport;
        trial->limitSeconds = settings.limitSeconds;
        if (!ReadSessionIdentity(trial->identity))
            return {}; // a search account without its password: no server is asked
        // As long as Corvane waits for one server, and not a moment more.
        const bool ended = RunWithin(settings.limitSeconds ? 1000 * settings.limitSeconds : INFINITE, trial, Open);
        ServerTrial report;
        Judge(*trial, ended, report);
        reports.push_back(std::move(report));
    } while (next);
    return reports;
}

std::string RefusedBeforeAnyServer()
{
    DirectoryLayout layout;
    if (!ReadDirectoryLayout(layout))
        return "schema, nesting, member_of or domain holds a value Corvane does not understand";
    ConnectionSettings settings;
    if (const WCHAR *setting = ReadConnectionSettings(settings)) {
        std::string what = Narrow(setting) + " holds a value Corvane does not understand";
        if (wcscmp(setting, L"timeout") == 0)
            what += " (a REG_DWORD of seconds, at most 86,400)";
        else if (wcscmp(setting, L"tls") == 0)
            what += " (starttls or ldaps)";
        return what;
    }
    SessionIdentity identity;
    if (!ReadSessionIdentity(identity))
        return "bind_dn is set, but no password for it is stored, or it does not decrypt (corvane-admin "
               "set-bind-password)";
    return "";
}
