#include "live_checks.h"

#include "directory_session.h"
#include "filter_presence_check.h"
#include "group_lists.h"
#include "ldap_code_text.h"
#include "logon_clock.h"
#include "opening_diagnosis.h"
#include "schema_check.h"
#include "search_answer.h"
#include "setting_names.h"
#include "utf8_text.h"

#include <wchar.h>

#include <string>
#include <vector>

namespace {

// Every listed server is tried, not only the first that opens: a dead one delays or breaks
// logons even where another answers. True when one of them opened.
bool CheckServers(CheckRun &run, const SessionSettings &session)
{
    const std::vector<ServerVerdict> verdicts = TryEveryServer(session.connection, session.identity);
    bool any = false;
    for (const ServerVerdict &verdict : verdicts)
        any |= verdict.opened;
    for (const ServerVerdict &verdict : verdicts) {
        if (verdict.opened)
            run.report.Line("  server " + verdict.line);
        else if (any)
            run.report.Warning(L"server", verdict.line + "; logons go on to the next server");
        else
            run.report.Problem(verdict.setting, verdict.line);
    }
    if (!any)
        run.report.Line("  no server completed the session's bind: every logon gets \"Error connecting to server\"");
    return any;
}

// Whether the entry `dn` exists on the server: a base search asking for no attribute, read by the
// plug-in's own answer reader. A listed group must also be stored as the server spells its DN:
// Corvane compares the DNs that searches return with the lists exactly. False when nothing more
// can be asked of the server: it refuses searches in clear text or to an anonymous session
// (reported once, against tls or bind_dn), or the search closed the session.
bool CheckEntry(CheckRun &run, const SessionSettings &session, DirectorySession &directory,
                const std::wstring &setting, const WCHAR *dn, bool listed)
{
    WCHAR noAttribute[] = L"1.1";
    WCHAR *attributes[] = {noAttribute, nullptr};
    SearchAnswer answer;
    const SearchOutcome outcome = SearchScoped(directory, LDAP_SCOPE_BASE, 0, LogonStep{LogonStepKind::User}, nullptr,
                                               dn, L"(objectClass=*)", attributes, 1, answer);
    const ULONG code = answer.code;
    const std::string name = Utf8(setting.c_str());
    if (ClosesSession(outcome)) {
        run.report.Problem(setting, "the server did not answer the search of it (" + LdapErrorText(code) +
                                        "): the checks of the entries stop here");
        return false;
    }
    if (code == LDAP_NO_SUCH_OBJECT) {
        run.report.Problem(setting, "no such entry on the server");
    } else if ((code == LDAP_CONFIDENTIALITY_REQUIRED || code == LDAP_STRONG_AUTH_REQUIRED) &&
               session.connection.transport == Transport::Clear) {
        // A server may take the bind in clear text and refuse everything after it.
        run.report.Problem(L"tls", "not set, and the server refused the search of " + name + " (" +
                                       LdapErrorText(code) +
                                       "): this server requires TLS: set tls (starttls or ldaps)");
        return false;
    } else if ((code == LDAP_OPERATIONS_ERROR || code == LDAP_INSUFFICIENT_RIGHTS) && !session.identity.dn) {
        // Active Directory answers an anonymous search so (operationsError), others with 50.
        run.report.Problem(L"bind_dn", "not set, and the server refused the anonymous search of " + name + " (" +
                                           LdapErrorText(code) +
                                           "): searches need authentication: this server requires a search account: "
                                           "set bind_dn (and corvane-admin set-bind-password)");
        return false;
    } else if (code != LDAP_SUCCESS) {
        run.report.Problem(setting, "the server would not say whether it exists (" + LdapErrorText(code) + ")");
    } else if (listed && answer.entries.Count()) {
        LdapWideText spelled(ldap_get_dnW(directory.get(), answer.entries.At(0)));
        if (spelled && wcscmp(spelled.get(), dn) != 0)
            run.report.Problem(setting, "the server spells this entry " + Quoted(spelled.get()) +
                                            ": Corvane compares group DNs exactly, so no logon matches it as stored: "
                                            "store exactly " + Quoted(spelled.get()));
    }
    return true;
}

// The entries as Corvane will read their DNs, not as stored: a value it reads as not set has none.
// False when the server can be asked nothing more.
bool CheckEntries(CheckRun &run, const SessionSettings &session, DirectorySession &directory)
{
    const std::pair<const WCHAR *, const WCHAR *> containers[] = {{L"base_dn", session.search.BaseDn()},
                                                                  {L"user_container", session.search.UserContainer()}};
    for (const auto &[name, dn] : containers)
        if (dn && !CheckEntry(run, session, directory, name, dn, false))
            return false;
    for (const WCHAR *list : {L"adminGroup", L"userGroup"})
        for (int index = 0; index < kListEntries; ++index) {
            WideText dn = ReadListEntry(run.settings, list, index);
            if (!dn)
                break; // the list ends here for Corvane too
            if (!CheckEntry(run, session, directory, ListEntryName(list, index), dn.get(), true))
                return false;
        }
    return true;
}

} // namespace

void CheckLive(CheckRun &run, SessionSettings &session)
{
    const bool opened = CheckServers(run, session);
    // Each session below reads the password again, as a logon's opening does.
    session.identity.password = SecretText();
    if (!opened)
        return;
    {
        LogonClock clock;
        DirectorySession directory = OpenDirectorySession(run.settings, clock);
        if (!directory) {
            run.report.Problem(L"server", "a server that took the check's bind did not take the session's: try "
                                          "again, and check its load and timeout");
            return;
        }
        directory.domainScope = run.schema == Schema::Ad;
        if (!CheckEntries(run, session, directory))
            return;
    } // the schema and the groups' attribute are read on sessions of their own; this one is done
    if (CheckMemberAttribute(run, session))
        CheckGroupsCarryFilter(run, session);
}
