/*
 * Turns the outcome of opening a directory session into one line of advice and the name of the
 * setting to change. TryEveryServer walks the server list, and each OpenOneServer call reports
 * back through an OpeningRecorder, which appends DiagnoseOpening's verdict to the list being
 * built. DiagnoseOpening is one chain of cases whose order matters: openings that got no answer
 * come first, then the steps before the bind, then the bind's own result codes, from the specific
 * to the general.
 */
#include "opening_diagnosis.h"

#include "account_refusal.h"
#include "directory_session.h"
#include "ldap_code_text.h"
#include "logon_observer.h"
#include "refused_bind_memo.h"
#include "utf8_text.h"

#include <wchar.h>

namespace {

bool NoConnection(ULONG code) { return code == LDAP_SERVER_DOWN || code == LDAP_CONNECT_ERROR; }

// Wine's client leaves a socket error (10057) for a connection that was refused, Windows' an LDAP
// code; the plug-in sees the server as down either way.
ULONG ReportedCode(const ServerOpening &opening)
{
    // A bind's code passes through untouched. At an earlier step, success without a session and
    // values above 0xFF count as the server being down: 10057 becomes LDAP_SERVER_DOWN, while
    // LDAP_TIMEOUT (85) stays as it is and still reaches the timeout case.
    if (opening.step != OpeningStep::Bind && (opening.code == LDAP_SUCCESS || opening.code > 0xFF))
        return LDAP_SERVER_DOWN;
    return opening.code;
}

// "LDAP error 48, inappropriateAuthentication; the server said: anonymous bind disallowed"
std::string Answer(ULONG code, const ServerOpening &opening)
{
    std::string text = LdapErrorText(code);
    // The server's text may be null or empty; the answer is then the code's text alone.
    if (opening.serverText && *opening.serverText)
        text += "; the server said: " + Utf8(opening.serverText.get());
    return text;
}

// What follows a refusal of the search account, in a logon host as in this run.
std::string MemoNote()
{
    // Whole minutes, rounded down by the integer division.
    return "Corvane sends a refused password again only once another is stored (corvane-admin set-bind-password), "
           "bind_dn changes, or " +
           std::to_string(kRefusedBindMemoMs / 60000) + " minutes have passed";
}

// Hears the one thing an opening reports; the rest of a logon's trace never comes.
class OpeningRecorder : public LogonObserver {
public:
    // Keeps a reference to the caller's vector, which must outlive the recorder.
    OpeningRecorder(bool anonymous, std::vector<ServerVerdict> &verdicts) : anonymous_(anonymous), verdicts_(verdicts)
    {
    }
    void ServerTried(const WCHAR *host, const ConnectionSettings &settings, const ServerOpening &opening) override
    {
        verdicts_.push_back(DiagnoseOpening(host, settings, anonymous_, opening));
    }

private:
    bool anonymous_;
    std::vector<ServerVerdict> &verdicts_;
};

} // namespace

ServerVerdict DiagnoseOpening(const WCHAR *host, const ConnectionSettings &settings, bool anonymous,
                              const ServerOpening &opening)
{
    // Starts as not opened, with "server" as the setting to change; only the branches that blame
    // another setting overwrite it, so a timeout or a lost connection keeps "server".
    ServerVerdict verdict;
    const ULONG code = ReportedCode(opening);
    const bool tlsSet = settings.transport != Transport::Clear;
    const char *account = anonymous ? "anonymous bind" : "search account's bind";
    std::string what;
    // Tested before everything else because no bind was sent this time, so there is no fresh
    // answer to interpret. The age is cut to whole seconds: 1,999 ms reads as 1 s.
    if (opening.refusedBefore) {
        what = "not sent: this search account's bind was refused " + std::to_string(opening.refusedMsAgo / 1000) +
               " s ago (above), and " + MemoNote() + ": every refusal counts against the account";
        verdict.setting = L"bind_dn";
        verdict.accountRefused = true;
    } else if (opening.notTried) {
        what = "not tried: " + std::to_string(OpeningsLeftBehind()) +
               " openings of servers that did not answer still wait, and until they end Corvane fails every "
               "opening at once";
    } else if (opening.timedOut || code == LDAP_TIMEOUT) {
        // Tested before the step, so a timeout reads the same whether it struck while connecting,
        // in StartTLS or in the bind.
        what = "timed out after " + std::to_string(settings.limitSeconds) + " s (timeout): the server did not answer";
        if (settings.transport == Transport::Ldaps)
            what += "; a port that speaks clear text never answers the LDAPS handshake: check port and tls";
    } else if (opening.step == OpeningStep::Start) {
        what = "the client could not start a session (" + LdapErrorText(code) + "): check server and port";
    } else if (opening.step == OpeningStep::Connect && NoConnection(code)) {
        // A socket error at this step also lands here, since ReportedCode has made it
        // LDAP_SERVER_DOWN. The same code at the Start step was caught by the branch above.
        what = "connection refused or lost (" + LdapErrorText(code) +
               "): nothing answers there: check server and port, and that the directory is running";
        if (settings.transport == Transport::Ldaps)
            what += "; with tls=ldaps also that the port speaks LDAPS and its certificate is trusted";
    } else if (opening.step == OpeningStep::Connect) {
        what = "no connection (" + LdapErrorText(code) + "): check server, port and tls";
    } else if (opening.step == OpeningStep::StartTls) {
        what = "StartTLS refused (" + Answer(code, opening) + "): set tls to ldaps, or remove it, as the server offers";
        verdict.setting = L"tls";
    } else if (opening.opened) {
        // Start, Connect and StartTls failures have been dealt with above, so from here on the
        // texts speak of the bind.
        verdict.opened = true;
        what = std::string(account) + " accepted";
    } else if ((code == LDAP_STRONG_AUTH_REQUIRED || code == LDAP_CONFIDENTIALITY_REQUIRED) && !tlsSet) {
        // Must precede the anonymous case, because LDAP_STRONG_AUTH_REQUIRED is in both. In clear
        // text it asks for tls; once TLS is set, an anonymous bind with the same code falls
        // through and asks for bind_dn.
        what = "TLS required: the bind was refused (" + Answer(code, opening) + "): set tls (starttls or ldaps)";
        verdict.setting = L"tls";
    } else if (anonymous && (code == LDAP_INAPPROPRIATE_AUTH || code == LDAP_UNWILLING_TO_PERFORM ||
                             code == LDAP_STRONG_AUTH_REQUIRED)) {
        what = "anonymous bind refused (" + Answer(code, opening) +
               "): this server requires a search account: set bind_dn (and corvane-admin set-bind-password)";
        verdict.setting = L"bind_dn";
    } else if (!anonymous && code == LDAP_INVALID_CREDENTIALS) {
        // The server's text may tell why the account was refused. When no reason is read from it,
        // the refusal is worded as one of the password, with the general advice below.
        const AccountRefusal refusal = ReadAccountRefusal(opening.serverText.get());
        what = std::string(!refusal || refusal.password ? "search account's password refused ("
                                                        : "search account refused (") +
               Answer(code, opening) + "): ";
        what += refusal ? std::string(refusal.reason) + " (data " + refusal.data + "): " + refusal.fix
                        : std::string("check bind_dn, and run corvane-admin set-bind-password");
        what += "; " + MemoNote();
        verdict.setting = L"bind_dn";
        verdict.accountRefused = true;
    } else {
        // What is left, such as invalid credentials on an anonymous bind, gets the code and the
        // server's words without advice.
        what = std::string(account) + " refused (" + Answer(code, opening) + ")";
    }
    std::string where = host ? Utf8(host) : "(the client's default host)";
    // A configured port wins, and port 0 means the transport's default: "dc1" in clear text or
    // with StartTLS becomes "dc1:389".
    if (!host || !wcschr(host, L':')) // host:port names its own port
        where += ":" + std::to_string(settings.port                            ? settings.port
                                      : settings.transport == Transport::Ldaps ? kLdapsDefaultPort
                                                                               : LDAP_PORT);
    verdict.line = where + ", " + TransportName(settings.transport) + ": " + what;
    return verdict;
}

std::vector<ServerVerdict> TryEveryServer(const ConnectionSettings &settings, const SessionIdentity &identity)
{
    std::vector<ServerVerdict> verdicts;
    OpeningRecorder recorder(!identity.dn, verdicts);
    const WCHAR *next = settings.servers.get();
    // Without a server list the body runs once with a null host, the client's default, and the
    // null `next` then ends the loop. With a list, the loop ends when NextServer finds no further
    // host.
    do {
        WCHAR host[kNarrowTextBlock];
        if (next && !NextServer(next, host))
            break;
        // A clock of its own: each server as long as a logon waits for its first.
        const LogonClock clock;
        // The verdict arrives through the recorder during this call.
        OpenOneServer(settings, identity, next ? host : nullptr, clock, &recorder);
    } while (next);
    return verdicts;
}
