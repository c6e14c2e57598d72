#include "group_walk.h"

#include "text_conversion.h"

bool GroupWalk::Offer(LogonStep step, const WCHAR *groupDn, DnList *level)
{
    if (!groupDn)
        return false;
    if (once_) {
        if (Full() || seen_.Holds(groupDn))
            return false;
        // A group that cannot be remembered would be met again, and the walk might not end.
        if (!seen_.Add(CopyWideText(groupDn)))
            return false;
    }
    visit_(step, groupDn, context_);
    if (level)
        level->Add(CopyWideText(groupDn)); // without memory, the levels above it go unsearched
    return true;
}
