#include "token_groups.h"

#include "dn_list.h"
#include "domain_sid.h"
#include "ldap_holders.h"
#include "nested_groups.h"
#include "search_answer.h"
#include "search_filter.h"
#include "text_conversion.h"

#include <string.h>
#include <wchar.h>

namespace {

WCHAR kTokenGroups[] = L"tokenGroups";
WCHAR kObjectSid[] = L"objectSid";
WCHAR kAnyEntry[] = L"(objectClass=*)";

// Fifty SIDs of the longest text (under 192 units each) and their "(objectSid=" ")" fit in this.
constexpr SIZE_T kLookupFilterBytes = 16 * 1024;

// More entries than a base search can bring: a second one says the answer is no one entry's.
constexpr ULONG kEntriesKept = 2;

// The texts of the token's SIDs that are of the user's domain (by the entry's objectSid), in the
// token's order. False when the entry holds no token, an empty one, a value that is no SID, or no
// single objectSid of a user: such an answer says nothing of the user's groups.
bool ReadDomainSids(DirectorySession &session, LDAPMessage *entry, DnList &sids)
{
    LdapBinaryValues userSid(ldap_get_values_lenW(session.get(), entry, kObjectSid));
    LdapBinaryValues token(ldap_get_values_lenW(session.get(), entry, kTokenGroups));
    if (!userSid || !userSid.get()[0] || userSid.get()[1] || !token || !token.get()[0])
        return false;
    const berval &user = *userSid.get()[0];
    if (!IsWellFormedSid(user) || static_cast<unsigned char>(user.bv_val[1]) < 2)
        return false;
    for (berval **value = token.get(); *value; ++value) {
        if (!IsWellFormedSid(**value))
            return false;
        if (IsOfUsersDomain(user, **value) && !sids.Add(SidText(**value)))
            return false; // a SID that cannot be kept would go unasked: nothing rather than part
    }
    return true; // the value lists are released here, before any lookup
}

// The user's own entry, exactly one, and its domain SIDs; false when the answer is no such
// entry's, and `lost` when the search closed the session.
bool ReadToken(DirectorySession &session, LogonObserver *trace, const WCHAR *userDn, DnList &sids, bool &lost)
{
    WCHAR *attributes[] = {kTokenGroups, kObjectSid, nullptr};
    SearchAnswer answer;
    const SearchOutcome outcome = SearchScoped(session, LDAP_SCOPE_BASE, 0, {LogonStepKind::TokenGroups, 0}, trace,
                                               userDn, kAnyEntry, attributes, kEntriesKept, answer);
    lost = ClosesSession(outcome);
    if (outcome != SearchOutcome::Found || answer.received != 1)
        return false;
    LdapWideText dn(ldap_get_dnW(session.get(), answer.entries.At(0)));
    if (!dn || wcscmp(dn.get(), userDn) != 0)
        return false; // an entry the search did not ask for
    return ReadDomainSids(session, answer.entries.At(0), sids);
}

// The next part of `sids` from `next` on, as one filter of at most kGroupsPerSearch SIDs.
WideText NextLookupFilter(const DnList &sids, ULONG &next)
{
    AnyOfFilter filter(kObjectSid, kLookupFilterBytes);
    while (next < sids.Count() && filter.Count() < kGroupsPerSearch) {
        // A SID's text is digits, dashes and "0x": nothing to escape, and always exact UTF-8.
        NarrowText utf8 = ToNarrowText(sids.At(next));
        if (!utf8 || !filter.Add(utf8.get(), strlen(utf8.get())))
            return nullptr; // a part that cannot be asked whole is not asked at all
        ++next;
    }
    return filter.Form();
}

} // namespace

bool VisitTokenGroups(DirectorySession &session, LogonObserver *trace, const WCHAR *userDn, const WCHAR *baseDn,
                      GroupWalk &walk)
{
    DnList sids;
    bool lost = false;
    if (!ReadToken(session, trace, userDn, sids, lost))
        return !lost;
    ULONG next = 0;
    for (DWORD lookup = 1; next < sids.Count() && !walk.Full(); ++lookup) {
        WideText filter = NextLookupFilter(sids, next);
        if (!filter)
            return true; // the groups not asked for grant nothing; those found before still count
        const SearchOutcome outcome =
            OfferGroupsFound(session, {LogonStepKind::TokenGroups, lookup}, trace, baseDn, filter.get(), walk, nullptr);
        if (outcome != SearchOutcome::Found && outcome != SearchOutcome::None)
            return !ClosesSession(outcome);
    }
    return true;
}
