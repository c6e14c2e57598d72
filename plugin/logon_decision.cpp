#include "logon_decision.h"

#include "account_name.h"
#include "directory_layout.h"
#include "directory_lookups.h"
#include "directory_session.h"
#include "group_lists.h"
#include "logon_observer.h"
#include "settings.h"
#include "text_conversion.h"

#include <string.h>

namespace {

struct GroupFlags {
    bool allowed = false;
    bool admin = false;
};

// What one attempt at a logon came to.
struct Outcome {
    GroupFlags flags;
    bool connectionFailed = false;
};

// What one logon knows: its flags, and both lists as far as it has read them.
struct LogonState {
    GroupList adminList{L"adminGroup"};
    GroupList userList{L"userGroup"};
    GroupFlags flags;
    LogonObserver *observer = nullptr;
};

// What the two lists say of one of the user's groups, added to the flags. Both lists are asked,
// the administrator list first, even when the first answer already settles it: which entries a
// logon reads must not depend on the order in which the groups come back, and each list reads
// on only as far as the question needs, so asking costs a read only where the list was never
// read that far. A DN that the client had to repair may read as another group's: it is in no list.
void GrantByGroupLists(LogonStep step, const WCHAR *groupDn, void *context)
{
    LogonState &state = *static_cast<LogonState *>(context);
    int adminIndex = -1, userIndex = -1;
    if (!HoldsRepairMark(groupDn)) {
        adminIndex = state.adminList.Find(groupDn);
        if (adminIndex >= 0)
            state.flags.admin = state.flags.allowed = true;
        userIndex = state.userList.Find(groupDn);
        if (userIndex >= 0)
            state.flags.allowed = true;
    }
    if (state.observer)
        state.observer->Compared(step, groupDn, adminIndex, userIndex);
}

GroupFlags DecideOnOpenSession(DirectorySession &session, const DirectoryLayout &layout, const WCHAR *userName,
                               const WCHAR *password, LogonObserver *trace)
{
    // The account name without a domain that is this one's; a name of another domain is searched
    // for by no one.
    WideText accountName = AccountNameForSearch(userName, layout.schema == Schema::Ad ? layout.Domains() : nullptr);
    // UTF-8, exactly: a name that does not convert (a lone surrogate) is searched for by no one.
    NarrowText typedUtf8 = accountName ? ToNarrowText(accountName.get()) : nullptr;
    if (!typedUtf8)
        return GroupFlags();

    LogonState state;
    state.observer = trace;
    // Directories whose groups list groups may name one group many times over: each is put to
    // the lists once, and a cycle ends. rfc2307 puts every answer to the lists, as it always has.
    GroupWalk walk(GrantByGroupLists, &state, layout.schema != Schema::Rfc2307);
    UserAndPrimaryGroup found = FindUserAndPrimaryGroup(session, layout, accountName.get(), typedUtf8.get(), trace);
    if (found.primaryGroupDn) {
        walk.Offer({LogonStepKind::PrimaryGroup}, found.primaryGroupDn.get(), nullptr);
        found.primaryGroupDn.reset();
    }
    // The memberships of the name as the user's entry spells it: the directory matches memberUid
    // exactly, and the user may have typed it in any case. Without an entry, the name as typed;
    // that logon is refused in any case. Every membership is put to the lists, also once both
    // flags are set, for the reason above.
    const bool membershipsAnswered =
        VisitMemberships(session, layout, found, found.userName ? found.userName.get() : typedUtf8.get(), walk, trace);

    GroupFlags flags = state.flags;
    // A request that failed closed the session: whatever was found before decides nothing. (A
    // password check that fails so refuses by itself.)
    if (found.sessionLost || !membershipsAnswered)
        return GroupFlags();
    if (flags.allowed && !VerifyUserPassword(session, found.userDn.get(), password, trace))
        flags.allowed = false;
    return flags; // the groups met, the lists, the user DN, then the narrow user name, are released here
}

Outcome Attempt(const WCHAR *userName, const WCHAR *password, LogonObserver *observer)
{
    Outcome outcome;
    // A layout Corvane cannot understand is refused as no server would be: nothing is sent.
    DirectoryLayout layout;
    if (!ReadDirectoryLayout(layout)) {
        outcome.connectionFailed = true;
        return outcome;
    }
    DirectorySession session = OpenDirectorySession(observer);
    if (!session) {
        outcome.connectionFailed = true;
        return outcome;
    }
    session.domainScope = layout.schema == Schema::Ad;
    outcome.flags = DecideOnOpenSession(session, layout, userName, password, observer);
    return outcome; // the session, then the layout, are released here
}

} // namespace

bool DecideLogon(const WCHAR *userName, const WCHAR *password, LoginInfo *info, LogonObserver *observer)
{
    if (!info)
        return false;
    // One state of the settings per logon: when the key was written while the logon read it
    // (a Group Policy refresh rewrites the lists), the logon starts again from the top, once; a
    // key that changes again refuses the logon rather than decide by a mix of two states.
    FILETIME before = ReadSettingsStamp();
    Outcome outcome = Attempt(userName, password, observer);
    FILETIME after = ReadSettingsStamp();
    if (CompareFileTime(&before, &after) != 0) {
        before = after;
        outcome = Attempt(userName, password, observer);
        after = ReadSettingsStamp();
        if (CompareFileTime(&before, &after) != 0)
            return false;
    }
    if (outcome.connectionFailed) {
        // The host owns the copy from here on; a null pointer when none could be made.
        info->errorText = CopyWideText(L"Error connecting to server").release();
        return false;
    }
    if (outcome.flags.allowed && outcome.flags.admin)
        info->isAdmin = 1;
    return outcome.flags.allowed;
}
