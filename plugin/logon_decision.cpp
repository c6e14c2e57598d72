#include "logon_decision.h"

#include "directory_lookups.h"
#include "directory_session.h"
#include "group_lists.h"
#include "text_conversion.h"

namespace {

struct GroupFlags {
    bool allowed = false;
    bool admin = false;
};

// What the two lists say of one of the user's groups, added to the flags. Both lists are asked,
// the administrator list first, even when the first answer already settles it: every question
// is a scan of registry values, read afresh, and which values a logon reads (and so what a
// change made mid-logon affects, and what the README counts as its cost) must not depend on
// the order in which the groups come back.
void GrantByGroupLists(const WCHAR *groupDn, void *context)
{
    GroupFlags &flags = *static_cast<GroupFlags *>(context);
    if (IsListedGroup(L"adminGroup", groupDn))
        flags.admin = flags.allowed = true;
    if (IsListedGroup(L"userGroup", groupDn))
        flags.allowed = true;
}

// Everything between opening and closing the session.
GroupFlags DecideOnOpenSession(DirectorySession &session, const WCHAR *userName, const WCHAR *password)
{
    GroupFlags flags;
    NarrowText narrowUser = ToNarrowText(userName);
    if (!narrowUser)
        return flags;

    UserAndPrimaryGroup found = FindUserAndPrimaryGroup(session, narrowUser.get());
    if (found.primaryGroupDn) {
        GrantByGroupLists(found.primaryGroupDn.get(), &flags);
        found.primaryGroupDn.reset();
    }
    // Every membership is put to the lists, also once both flags are set, for the same reason.
    VisitMembershipDns(session, narrowUser.get(), GrantByGroupLists, &flags);

    if (flags.allowed && !VerifyUserPassword(session, found.userDn.get(), password))
        flags.allowed = false;
    // A request that ran out of time closed the session: whatever was found before decides nothing.
    if (session.TimedOut())
        flags = GroupFlags();
    return flags; // the user DN, then the narrow user name, are released here
}

} // namespace

bool DecideLogon(const WCHAR *userName, const WCHAR *password, LoginInfo *info)
{
    if (!info)
        return false;
    DirectorySession session = OpenDirectorySession();
    if (!session) {
        // The host owns the copy from here on; a null pointer when none could be made.
        info->errorText = CopyWideText(L"Error connecting to server").release();
        return false;
    }
    const GroupFlags flags = DecideOnOpenSession(session, userName, password);
    if (flags.allowed && flags.admin)
        info->isAdmin = 1;
    return flags.allowed; // the session is closed here
}
