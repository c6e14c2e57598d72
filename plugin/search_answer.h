// One search and its answer, read one message at a time, so that each message's kind is known
// before anything is asked of it: Wine's ldap_first_entry asserts (and ends the host) on a result
// whose first message is not an entry, and a reference or an intermediate response may come
// anywhere in an answer.
#pragma once

#include "directory_session.h"
#include "logon_observer.h"

// The entries that one answer brought, each its own message, released with ldap_msgfree when
// the list goes.
class EntryList {
public:
    EntryList() = default;
    ~EntryList();
    EntryList(const EntryList &) = delete;
    EntryList &operator=(const EntryList &) = delete;

    // Takes the entry over; false (and the entry released) when there is no room for it.
    bool Add(LdapResult entry);
    ULONG Count() const { return count_; }
    LDAPMessage *At(ULONG index) const { return items_[index]; }

private:
    LDAPMessage **items_ = nullptr;
    ULONG count_ = 0, capacity_ = 0;
};

// LDAP_SERVER_DOMAIN_SCOPE_OID: Active Directory leaves out the continuation references to its
// other naming contexts (CN=Configuration) that end every subtree search from the domain's root,
// and that would void the answer. Sent not critical, when the session asks for it.
extern WCHAR kDomainScopeOid[];

// How a search ended. Only Failed and TimedOut closed the session: the logon may then decide
// nothing by what it found before.
enum class SearchOutcome {
    Found,      // a complete answer with entries
    None,       // a complete answer without any
    Incomplete, // no list of anything: a size limit, a referral, an error, or nothing to search by
    Failed,     // an answer past all reason, or the session was already closed: nothing is sent
    TimedOut,   // out of time
};
inline bool ClosesSession(SearchOutcome outcome)
{
    return outcome == SearchOutcome::Failed || outcome == SearchOutcome::TimedOut;
}

// For SearchSubtree's `keep`: every entry of the answer.
constexpr ULONG kKeepEveryEntry = 0xFFFFFFFF;

struct SearchAnswer {
    ULONG code = LDAP_NO_RESULTS_RETURNED; // the SearchResultDone's code; no search made: this
    bool done = false;       // a SearchResultDone ended the answer
    bool referred = false;   // a search reference, or a done with resultCode referral
    EntryList entries;       // at most the number asked for, the first ones in the server's order
    ULONG received = 0;      // the entries the answer brought, kept or not

    // The answer as the server meant it to be complete: done with `LDAP_SUCCESS`, no referral.
    bool Complete() const { return done && code == LDAP_SUCCESS && !referred; }
};

// A subtree search from `base` with the filter, asking for `attributes` (none: all), with the
// ManageDsaIT control, and the domain-scope control when the session asks for it. The whole
// answer is read within the session's limit; at most `keep` entries are kept. Out of time, or an answer past all reason, closes the session (Fail): the
// logon then refuses. Nothing is sent when the session is already closed. `trace`, when given,
// hears of the search as `step`.
SearchOutcome SearchSubtree(DirectorySession &session, LogonStep step, LogonObserver *trace, const WCHAR *base,
                            const WCHAR *filter, WCHAR **attributes, ULONG keep, SearchAnswer &answer);

// The same subtree search without ManageDsaIT: overlays that compute an entry's memberOf
// (OpenLDAP's dynlist) compute nothing under that control. A referral object then comes back as
// a search reference, which no logon follows: that answer is incomplete, and names no one.
SearchOutcome SearchSubtreeComputed(DirectorySession &session, LogonStep step, LogonObserver *trace,
                                    const WCHAR *base, const WCHAR *filter, WCHAR **attributes, ULONG keep,
                                    SearchAnswer &answer);

// The same search in another scope (LDAP_SCOPE_BASE, ...) and with a size limit for the server
// (0: none), for corvane-admin's reads of single entries; its answer is read by the same rules.
SearchOutcome SearchScoped(DirectorySession &session, ULONG scope, ULONG sizeLimit, LogonStep step,
                           LogonObserver *trace, const WCHAR *base, const WCHAR *filter, WCHAR **attributes,
                           ULONG keep, SearchAnswer &answer);
