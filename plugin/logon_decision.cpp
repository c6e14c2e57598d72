#include "logon_decision.h"

#include "directory_lookups.h"
#include "directory_session.h"
#include "group_lists.h"
#include "logon_observer.h"
#include "text_conversion.h"

namespace {

struct GroupFlags {
    bool allowed = false;
    bool admin = false;
};

// What one logon knows: its flags, and both lists as far as it has read them.
struct LogonState {
    GroupList adminList{L"adminGroup"};
    GroupList userList{L"userGroup"};
    GroupFlags flags;
    LogonObserver *observer = nullptr;
    const char *asking = "primary group"; // what the DN being compared is, for the observer
};

// What the two lists say of one of the user's groups, added to the flags. Both lists are asked,
// the administrator list first, even when the first answer already settles it: which entries a
// logon reads must not depend on the order in which the groups come back, and each list reads
// on only as far as the question needs, so asking costs a read only where the list was never
// read that far.
void GrantByGroupLists(const WCHAR *groupDn, void *context)
{
    LogonState &state = *static_cast<LogonState *>(context);
    const int adminIndex = state.adminList.Find(groupDn);
    if (adminIndex >= 0)
        state.flags.admin = state.flags.allowed = true;
    const int userIndex = state.userList.Find(groupDn);
    if (userIndex >= 0)
        state.flags.allowed = true;
    if (state.observer)
        state.observer->Compared(state.asking, groupDn, adminIndex, userIndex);
}

// Everything between opening and closing the session.
GroupFlags DecideOnOpenSession(DirectorySession &session, const WCHAR *userName, const WCHAR *password)
{
    NarrowText narrowUser = ToNarrowText(userName);
    if (!narrowUser)
        return GroupFlags();

    LogonState state;
    state.observer = session.observer;
    UserAndPrimaryGroup found = FindUserAndPrimaryGroup(session, narrowUser.get());
    if (found.primaryGroupDn) {
        GrantByGroupLists(found.primaryGroupDn.get(), &state);
        found.primaryGroupDn.reset();
    }
    // Every membership is put to the lists, also once both flags are set, for the same reason.
    state.asking = "membership";
    VisitMembershipDns(session, narrowUser.get(), GrantByGroupLists, &state);

    GroupFlags flags = state.flags;
    if (flags.allowed && !VerifyUserPassword(session, found.userDn.get(), password))
        flags.allowed = false;
    // A request that ran out of time closed the session: whatever was found before decides nothing.
    if (session.TimedOut())
        flags = GroupFlags();
    return flags; // the lists, the user DN, then the narrow user name, are released here
}

} // namespace

bool DecideLogon(const WCHAR *userName, const WCHAR *password, LoginInfo *info, LogonObserver *observer)
{
    if (!info)
        return false;
    DirectorySession session = OpenDirectorySession(observer);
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
