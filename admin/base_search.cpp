/*
 * Sends one search and collects its answer message by message until the final result, an error or
 * the deadline. SearchBase and SearchFirst differ in scope, and SearchFirst also forgives the size
 * limit when an entry came. LDAP_SUCCESS with no entry is possible: the filter matched nothing.
 */
#include "base_search.h"

#include "search_answer.h"

namespace {

BaseEntry SearchOne(DirectorySession &session, const WCHAR *dn, ULONG scope, const WCHAR *filter, WCHAR **attributes)
{
    BaseEntry found;
    ULONG messageId = 0;
    LDAPControlW domainScope = {kDomainScopeOid, {0, nullptr}, FALSE};
    // A null first element ends the list at once, so a session without domainScope sends no
    // control. The control is marked not critical, so a server that does not know it may ignore
    // it.
    LDAPControlW *serverControls[] = {session.domainScope ? &domainScope : nullptr, nullptr};
    found.code = ldap_search_extW(session.get(), const_cast<WCHAR *>(dn), scope, const_cast<WCHAR *>(filter),
                                  attributes, 0, serverControls, nullptr, session.LimitSeconds(), 1, &messageId);
    // Taken once, before the loop: a server that sends many messages does not get a fresh limit
    // with each of them.
    const DWORD deadline = session.Deadline();
    for (bool done = false; found.code == LDAP_SUCCESS && !done;) {
        l_timeval wait{0, 0};
        LDAPMessage *raw = nullptr;
        const ULONG got = session.WaitUntil(deadline, wait)
                              ? ldap_result(session.get(), messageId, LDAP_MSG_ONE, session.Limited() ? &wait : nullptr,
                                            &raw)
                              : 0;
        LdapResult message(raw);
        // Zero means the time was up, before or during the wait. The request is abandoned so that
        // a late answer is not kept for it.
        if (got == 0) {
            ldap_abandon(session.get(), messageId);
            found.code = LDAP_TIMEOUT;
        } else if (got == static_cast<ULONG>(-1) || !message) {
            found.code = LDAP_SERVER_DOWN;
        } else if (got == LDAP_RES_SEARCH_ENTRY) {
            if (!found.entry)
                found.entry = std::move(message);
        } else if (got == LDAP_RES_SEARCH_RESULT) {
            // The last argument, 0, leaves the message unfreed, as `message` still owns it.
            found.code = ldap_result2error(session.get(), message.get(), 0);
            done = true;
        }
        // references and intermediate responses: no part of a base entry's answer
    }
    return found;
}

} // namespace

BaseEntry SearchBase(DirectorySession &session, const WCHAR *dn, const WCHAR *filter, WCHAR **attributes)
{
    return SearchOne(session, dn, LDAP_SCOPE_BASE, filter, attributes);
}

BaseEntry SearchFirst(DirectorySession &session, const WCHAR *base, const WCHAR *filter, WCHAR **attributes)
{
    BaseEntry found = SearchOne(session, base, LDAP_SCOPE_SUBTREE, filter, attributes);
    if (found.code == LDAP_SIZELIMIT_EXCEEDED && found.entry)
        found.code = LDAP_SUCCESS;
    return found;
}
