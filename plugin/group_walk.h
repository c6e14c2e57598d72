// The groups one logon collects, in the order they were found, each put to the lists once.
#pragma once

#include "dn_list.h"
#include "logon_observer.h"

// Called with what found the group, and its DN, which lives only for the call.
using GroupDnVisitor = void (*)(LogonStep step, const WCHAR *groupDn, void *context);

class GroupWalk {
public:
    // `once`: a group met before is passed over, and the walk ends at kMaxGroupsCollected groups.
    // Without it every group found is put to the visitor, as often as it is found.
    GroupWalk(GroupDnVisitor visit, void *context, bool once) : visit_(visit), context_(context), once_(once) {}

    // Puts the group to the visitor, unless the walk met it before or is full; a new group is
    // also added to `level`, when given, for the search of the level above, and so is the
    // primary group the first time it is met again. False when the group was not put (or, for
    // want of memory, not kept).
    bool Offer(LogonStep step, const WCHAR *groupDn, DnList *level);
    // The most groups have been collected; nothing more is put to the visitor.
    bool Full() const { return once_ && seen_.Count() >= kMaxGroupsCollected; }

    // At every level together: past it a logon decides on what it found, which can refuse or
    // withhold the flag but never grant.
    static constexpr ULONG kMaxGroupsCollected = 1000;

private:
    GroupDnVisitor visit_;
    void *context_;
    bool once_;
    DnList seen_;
    WideText primary_;             // the primary group, once offered
    bool primaryFollowed_ = false; // it was met again, and added to a level
};
