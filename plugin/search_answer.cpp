#include "search_answer.h"

#include "logon_observer.h"
#include "pointer_array.h"

namespace {

// RFC 4511's IntermediateResponse, which winldap.h does not name.
constexpr ULONG kIntermediateResponse = 0x79;

// More messages than any answer of a directory's size limit brings: a server that never ends
// its answer is cut off here rather than read for as long as the limit allows.
constexpr ULONG kMaxMessages = 1000000;

// ManageDsaIT (RFC 3296): referral objects come back as the plain entries they are, not as
// search references. Not critical, so a server without it still answers.
WCHAR kManageDsaItOid[] = L"2.16.840.1.113730.3.4.2";
} // namespace

WCHAR kDomainScopeOid[] = L"1.2.840.113556.1.4.1339";

EntryList::~EntryList()
{
    for (ULONG i = 0; i < count_; ++i)
        ldap_msgfree(items_[i]);
    if (items_)
        HeapFree(GetProcessHeap(), 0, items_);
}

bool EntryList::Add(LdapResult entry)
{
    if (!MakeRoomForOne(items_, count_, capacity_))
        return false; // the entry is released by its holder
    items_[count_++] = entry.release();
    return true;
}

namespace {

SearchOutcome Search(DirectorySession &session, ULONG scope, ULONG sizeLimit, bool manageDsaIt, LogonStep step,
                     LogonObserver *trace, const WCHAR *base, const WCHAR *filter, WCHAR **attributes, ULONG keep,
                     SearchAnswer &answer)
{
    if (!session) // closed when an earlier request failed
        return SearchOutcome::Failed;
    if (!filter)
        return SearchOutcome::Incomplete; // no filter, no search
    LDAPControlW manageDsaItControl = {kManageDsaItOid, {0, nullptr}, FALSE};
    LDAPControlW domainScope = {kDomainScopeOid, {0, nullptr}, FALSE};
    LDAPControlW *serverControls[3] = {};
    int controls = 0;
    if (manageDsaIt)
        serverControls[controls++] = &manageDsaItControl;
    if (session.domainScope)
        serverControls[controls++] = &domainScope;
    ULONG messageId = 0;
    const ULONGLONG deadline = session.Deadline();
    // The server's own time limit is the same as the client's wait.
    answer.code = ldap_search_extW(session.get(), const_cast<WCHAR *>(base), scope, const_cast<WCHAR *>(filter),
                                   attributes, 0, serverControls, nullptr, session.LimitSeconds(), sizeLimit,
                                   &messageId);
    bool timedOut = false, unreadable = false;
    for (ULONG messages = 0; answer.code == LDAP_SUCCESS && !answer.done; ++messages) {
        l_timeval wait{0, 0};
        if (messages == kMaxMessages || !session.WaitUntil(deadline, wait)) {
            timedOut = messages != kMaxMessages;
            unreadable = !timedOut;
            break;
        }
        LDAPMessage *raw = nullptr;
        const ULONG got = ldap_result(session.get(), messageId, LDAP_MSG_ONE, session.Limited() ? &wait : nullptr, &raw);
        LdapResult message(raw);
        if (got == 0) {
            timedOut = true;
            break;
        }
        if (got == static_cast<ULONG>(-1) || !message) {
            answer.code = LDAP_SERVER_DOWN;
            break;
        }
        if (got == LDAP_RES_SEARCH_ENTRY) {
            ++answer.received;
            if (answer.entries.Count() < keep && !answer.entries.Add(std::move(message))) {
                unreadable = true;
                break;
            }
        } else if (got == LDAP_RES_REFERRAL) {
            answer.referred = true; // Corvane follows no referral: the answer is incomplete
        } else if (got == LDAP_RES_SEARCH_RESULT) {
            answer.done = true;
            answer.code = ldap_result2error(session.get(), message.get(), 0);
            if (answer.code == LDAP_REFERRAL)
                answer.referred = true;
        } else if (got != kIntermediateResponse) {
            unreadable = true; // a bind response, an extended response: no part of a search's answer
            break;
        }
    }
    if (trace)
        trace->Searched(step, base, filter, attributes, timedOut ? ULONG(LDAP_TIMEOUT) : answer.code, answer.received);
    if (timedOut || unreadable) {
        // What came back so far is no answer, and the session is no longer one to trust.
        ldap_abandon(session.get(), messageId);
        session.Fail();
        answer.code = timedOut ? ULONG(LDAP_TIMEOUT) : ULONG(LDAP_DECODING_ERROR);
        answer.done = false;
        return timedOut ? SearchOutcome::TimedOut : SearchOutcome::Failed;
    }
    if (!answer.Complete())
        return SearchOutcome::Incomplete;
    return answer.entries.Count() ? SearchOutcome::Found : SearchOutcome::None;
}

} // namespace

SearchOutcome SearchSubtree(DirectorySession &session, LogonStep step, LogonObserver *trace, const WCHAR *base,
                            const WCHAR *filter, WCHAR **attributes, ULONG keep, SearchAnswer &answer)
{
    return Search(session, LDAP_SCOPE_SUBTREE, 0, true, step, trace, base, filter, attributes, keep, answer);
}

SearchOutcome SearchSubtreeComputed(DirectorySession &session, LogonStep step, LogonObserver *trace,
                                    const WCHAR *base, const WCHAR *filter, WCHAR **attributes, ULONG keep,
                                    SearchAnswer &answer)
{
    return Search(session, LDAP_SCOPE_SUBTREE, 0, false, step, trace, base, filter, attributes, keep, answer);
}

SearchOutcome SearchScoped(DirectorySession &session, ULONG scope, ULONG sizeLimit, LogonStep step,
                           LogonObserver *trace, const WCHAR *base, const WCHAR *filter, WCHAR **attributes,
                           ULONG keep, SearchAnswer &answer)
{
    return Search(session, scope, sizeLimit, true, step, trace, base, filter, attributes, keep, answer);
}
