#include "group_walk.h"

#include "text_conversion.h"

#include <wchar.h>

bool GroupWalk::Offer(LogonStep step, const WCHAR *groupDn, DnList *level)
{
    if (!groupDn)
        return false;
    if (once_) {
        if (Full())
            return false;
        if (seen_.Holds(groupDn)) {
            // The primary group is put to the lists first, with no level to follow; met again as
            // one of the user's groups, the groups above it are followed as for any other.
            if (level && !primaryFollowed_ && primary_ && wcscmp(primary_.get(), groupDn) == 0) {
                primaryFollowed_ = true;
                level->Add(CopyWideText(groupDn));
            }
            return false;
        }
        // A group that cannot be remembered would be met again, and the walk might not end.
        if (!seen_.Add(CopyWideText(groupDn)))
            return false;
    }
    if (step.kind == LogonStepKind::PrimaryGroup)
        primary_ = CopyWideText(groupDn);
    visit_(step, groupDn, context_);
    if (level)
        level->Add(CopyWideText(groupDn)); // without memory, the levels above it go unsearched
    return true;
}
