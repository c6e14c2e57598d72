#include "logon_decision.h"

#include "account_name.h"
#include "directory_layout.h"
#include "directory_lookups.h"
#include "directory_session.h"
#include "group_lists.h"
#include "logon_observer.h"
#include "search_settings.h"
#include "settings.h"
#include "text_conversion.h"

#include <string.h>

namespace {

struct GroupFlags {
    bool allowed = false;
    bool admin = false;
};

// What a logon's searches came to, before the password is checked: the session they ran on and
// the user's entry, kept for the one bind that follows.
struct Findings {
    DirectorySession session;
    LdapWideText userDn;
    GroupFlags flags;
    bool connectionFailed = false;
};

// What one logon knows: its flags, and both lists as far as it has read them.
struct LogonState {
    explicit LogonState(const SettingsReader &settings)
        : adminList(settings, L"adminGroup"), userList(settings, L"userGroup")
    {
    }
    GroupList adminList;
    GroupList userList;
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

// The user's groups put to the lists, and the user's DN into `userDn`. No flag when a request
// failed on the way: whatever was found before then decides nothing.
GroupFlags FindGroups(DirectorySession &session, const SettingsReader &settings, const DirectoryLayout &layout,
                      const SearchSettings &search, const WCHAR *userName, LogonObserver *trace, LdapWideText &userDn)
{
    // The names to search for; a name of another domain is searched for by no one.
    const AccountSearches names = SearchesForTypedName(userName, layout.schema == Schema::Ad, layout.Domains());
    // UTF-8, exactly: a name that does not convert (a lone surrogate) is searched for by no one.
    NarrowText typedUtf8 = ToNarrowText(names.accountName ? names.accountName.get() : names.principalName.get());
    if (!typedUtf8)
        return GroupFlags();

    LogonState state(settings);
    state.observer = trace;
    // Directories whose groups list groups may name one group many times over: each is put to
    // the lists once, and a cycle ends. rfc2307 puts every answer to the lists, as it always has.
    GroupWalk walk(GrantByGroupLists, &state, layout.schema != Schema::Rfc2307);
    UserAndPrimaryGroup found = FindUserAndPrimaryGroup(session, layout, search, names, trace);
    if (found.primaryGroupDn) {
        walk.Offer({LogonStepKind::PrimaryGroup}, found.primaryGroupDn.get(), nullptr);
        found.primaryGroupDn.reset();
    }
    // The memberships of the name as the user's entry spells it: the directory matches memberUid
    // exactly, and the user may have typed it in any case. Without an entry, the name as typed;
    // that logon is refused in any case. Every membership is put to the lists, also once both
    // flags are set, for the reason above.
    const bool membershipsAnswered = VisitMemberships(session, layout, search, found,
                                                      found.userName ? found.userName.get() : typedUtf8.get(), walk,
                                                      trace);
    if (found.sessionLost || !membershipsAnswered)
        return GroupFlags();
    userDn = std::move(found.userDn);
    return state.flags; // the groups met, the lists, then the narrow user name, are released here
}

// Everything a logon asks the directory, on one read of the settings; the password is not sent.
Findings Search(const SettingsReader &settings, const WCHAR *userName, LogonClock &clock, LogonObserver *observer)
{
    Findings findings;
    // A layout Corvane cannot understand is refused as no server would be: nothing is sent.
    DirectoryLayout layout;
    if (!ReadDirectoryLayout(settings, layout)) {
        findings.connectionFailed = true;
        return findings;
    }
    // A search setting that cannot be sent as stored: refused before anything is asked.
    SearchSettings search;
    if (!ReadSearchSettings(settings, layout, search))
        return findings;
    DirectorySession session = OpenDirectorySession(settings, clock, observer);
    if (!session) {
        findings.connectionFailed = true;
        return findings;
    }
    session.domainScope = layout.schema == Schema::Ad;
    findings.flags = FindGroups(session, settings, layout, search, userName, observer, findings.userDn);
    findings.session = std::move(session);
    return findings;
}

// The decision on findings made on one state of the settings: the user's one bind, and the flags.
bool Conclude(const SettingsReader &settings, Findings &findings, const WCHAR *password, const LogonClock &clock,
              LoginInfo *info, LogonObserver *observer)
{
    // A logon past its bound is refused as such: no server was found wanting.
    if (findings.connectionFailed && !clock.Expired()) {
        // The host owns the copy from here on; a null pointer when none could be made.
        info->errorText = CopyWideText(L"Error connecting to server").release();
        return false;
    }
    // A value stored as a type its setting is not (a list entry among them) decides nothing; nor
    // does a bind that could no longer be waited for.
    if (findings.connectionFailed || !settings.EveryValueRead() || !findings.flags.allowed || clock.Expired())
        return false;
    if (!VerifyUserPassword(findings.session, findings.userDn.get(), password, observer))
        return false;
    if (findings.flags.admin)
        info->isAdmin = 1;
    return true;
}

} // namespace

bool DecideLogon(const WCHAR *userName, const WCHAR *password, LoginInfo *info, LogonObserver *observer)
{
    if (!info)
        return false;
    // One state of the settings per logon: the key tells of every change made while the logon
    // reads it (a Group Policy refresh rewrites the lists). Then the searches run again, once, on
    // a new read; a key that changes again refuses the logon rather than decide by a mix of two
    // states. The password is sent only after the last look, so that a restart never sends it
    // twice: one wrong password counts one failure at the directory.
    LogonClock clock;
    for (int read = 1;; ++read) {
        SettingsReader settings = SettingsReader::Open();
        Findings findings = Search(settings, userName, clock, observer);
        if (!settings.Changed())
            return Conclude(settings, findings, password, clock, info, observer);
        if (read == 2)
            return false;
        if (observer)
            observer->SettingsChanged();
    } // the findings (the user's DN, then the session), then the settings key, are released here
}
