#include "nested_groups.h"

#include "search_answer.h"
#include "search_filter.h"
#include "text_conversion.h"

#include <string.h>

namespace {

// Fifty DNs of the longest that a narrow text holds, each escaped at three bytes a byte, would
// be past this; such a search is split earlier.
constexpr SIZE_T kLevelFilterBytes = 64 * 1024;

// The group searches want DNs alone: "1.1" asks for no attribute at all (RFC 4511, 4.5.1.8).
WCHAR kNoAttribute[] = L"1.1";

// The next part of `level` from `next` on, as one filter: up to kGroupsPerSearch DNs that have
// exact UTF-8 and were never repaired by the client (such a DN would ask for another group).
WideText NextLevelFilter(const WCHAR *memberAttribute, const DnList &level, ULONG &next)
{
    AnyOfFilter filter(memberAttribute, kLevelFilterBytes);
    while (next < level.Count() && filter.Count() < kGroupsPerSearch) {
        const WCHAR *dn = level.At(next);
        NarrowText utf8 = HoldsRepairMark(dn) ? nullptr : ToNarrowText(dn);
        if (utf8 && !filter.Add(utf8.get(), strlen(utf8.get()))) {
            if (filter.Count() == 0)
                ++next; // fits no filter at all: not followed
            break;
        }
        ++next;
    }
    return filter.Form();
}

} // namespace

SearchOutcome OfferGroupsFound(DirectorySession &session, LogonStep step, LogonObserver *trace, const WCHAR *baseDn,
                               const WCHAR *filter, GroupWalk &walk, DnList *level)
{
    WCHAR *dnOnly[] = {kNoAttribute, nullptr};
    SearchAnswer answer;
    const SearchOutcome outcome = SearchSubtree(session, step, trace, baseDn, filter, dnOnly, kKeepEveryEntry, answer);
    if (outcome != SearchOutcome::Found)
        return outcome;
    for (ULONG i = 0; i < answer.entries.Count() && !walk.Full(); ++i) {
        LdapWideText groupDn(ldap_get_dnW(session.get(), answer.entries.At(i)));
        walk.Offer(step, groupDn.get(), level);
    }
    return outcome;
}

bool FollowNestedGroups(DirectorySession &session, LogonObserver *trace, const WCHAR *baseDn,
                        const WCHAR *memberAttribute, DWORD nesting, DnList level, GroupWalk &walk)
{
    for (DWORD depth = 1; depth <= nesting && level.Count() > 0 && !walk.Full(); ++depth) {
        const LogonStep step{LogonStepKind::NestedLevel, depth};
        DnList above;
        ULONG next = 0;
        while (next < level.Count() && !walk.Full()) {
            WideText filter = NextLevelFilter(memberAttribute, level, next);
            if (!filter)
                continue; // nothing of this part could be asked for
            const SearchOutcome outcome = OfferGroupsFound(session, step, trace, baseDn, filter.get(), walk, &above);
            if (outcome != SearchOutcome::Found && outcome != SearchOutcome::None)
                return !ClosesSession(outcome);
        }
        level = std::move(above);
    }
    return true;
}
