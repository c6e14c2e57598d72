#include "filter_presence_check.h"

#include "bounded_run.h"
#include "directory_session.h"
#include "ldap_code_text.h"
#include "logon_clock.h"
#include "search_answer.h"
#include "utf8_text.h"

#include <memory>
#include <string>

namespace {

// Asked on a session of its own, on a thread of its own (RunWithin), as the schema is: Wine's
// client can wait without end for the rest of a subtree answer over TLS. The job holds the
// session and the clock it points to, for as long as the thread may run.
struct CarriedFilter {
    LogonClock clock;
    DirectorySession session;
    std::wstring base, presence; // the search
    ULONG code = LDAP_SERVER_DOWN;
    bool found = false;
};

// The first entry that holds the attribute is enough: a size limit of one, and the limit's
// result code with an entry is an entry found.
void SearchCarriedFilter(CarriedFilter &carried)
{
    WCHAR noAttribute[] = L"1.1";
    WCHAR *attributes[] = {noAttribute, nullptr};
    SearchAnswer answer;
    SearchScoped(carried.session, LDAP_SCOPE_SUBTREE, 1, LogonStep{LogonStepKind::User}, nullptr,
                 carried.base.c_str(), carried.presence.c_str(), attributes, 1, answer);
    carried.found = answer.done && answer.received > 0 &&
                    (answer.code == LDAP_SUCCESS || answer.code == LDAP_SIZELIMIT_EXCEEDED);
    carried.code = answer.code;
}

} // namespace

void CheckGroupsCarryFilter(CheckRun &run, const SessionSettings &session)
{
    const WCHAR *base = session.search.BaseDn();
    const WCHAR *attribute = session.search.MemberAttribute();
    if (!base || !attribute)
        return;
    auto carried = std::make_shared<CarriedFilter>();
    carried->base = base;
    carried->presence = L"(" + std::wstring(attribute) + L"=*)";
    carried->session = OpenDirectorySession(run.settings, carried->clock);
    carried->session.domainScope = run.schema == Schema::Ad;
    const std::string name = Quoted(attribute);
    const DWORD limitSeconds = session.connection.limitSeconds;
    // The session is open: its search within the limit, and a little.
    if (carried->session &&
        !RunWithin(limitSeconds ? 1000 * limitSeconds + 2000 : INFINITE, carried, SearchCarriedFilter)) {
        run.report.Warning(L"filter", "the search for entries under base_dn with a value of " + name +
                                          " was not answered within the timeout: not checked");
    } else if (carried->found) {
        return;
    } else if (carried->code == LDAP_SUCCESS) {
        run.report.Problem(L"filter", "no entry under base_dn holds a value of " + name +
                                          ": no group is ever found by it (is it the attribute that lists the "
                                          "members?)");
    } else {
        run.report.Warning(L"filter", "the search for entries under base_dn with a value of " + name +
                                          " did not succeed (" + LdapErrorText(carried->code) + "): not checked");
    }
}
