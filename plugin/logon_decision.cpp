#include "logon_decision.h"

#include "account_name.h"
#include "directory_layout.h"
#include "directory_lookups.h"
#include "directory_session.h"
#include "group_lists.h"
#include "logon_observer.h"
#include "offline_names.h"
#include "offline_refresh.h"
#include "offline_settings.h"
#include "offline_store.h"
#include "offline_updates.h"
#include "search_settings.h"
#include "settings.h"
#include "text_conversion.h"

#include <new>
#include <string.h>

namespace {

struct GroupFlags {
    bool allowed = false;
    bool admin = false;
};

// What the offline cache says of a logon that no server answered.
struct CachedLogon {
    bool used = false; // the user's entry decides; its groups are in the flags
    OfflineEntry entry;
};

// What a logon's searches came to, before the password is checked: the session they ran on and
// the user's entry, kept for the one bind that follows.
struct Findings {
    DirectorySession session;
    LdapWideText userDn;
    GroupFlags flags;
    bool connectionFailed = false;
    // The offline cache, when it is on: what a renewal or a removal of the user's entry needs.
    OfflineSettings offline;
    DirectoryIdentity directory;
    AccountSearches names;     // the searches the name typed makes
    bool searchesDone = false; // every search ran to its end: what they found can change the cache
    WideText accountName, principalName; // the user's names as the entry spells them
    DnList groupsMet;          // every group met, once each
    CachedLogon cached;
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
    DnList *groupsMet = nullptr; // with the cache on: each group met goes here once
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
        // Past the most a logon collects, the cache knows fewer groups: it can refuse, never grant.
        DnList *met = state.groupsMet;
        if (met && met->Count() < kMaxOfflineGroups && !met->Holds(groupDn))
            met->Add(CopyWideText(groupDn));
    }
    if (state.observer)
        state.observer->Compared(step, groupDn, adminIndex, userIndex);
}

// The user's groups put to the lists, into the findings' flags, with the user's DN and names.
// No flag when a request failed on the way: whatever was found before then decides nothing.
void FindGroups(DirectorySession &session, const SettingsReader &settings, const DirectoryLayout &layout,
                const SearchSettings &search, LogonObserver *trace, Findings &findings)
{
    // A name of another domain is searched for by no one.
    const AccountSearches &names = findings.names;
    // UTF-8, exactly: a name that does not convert (a lone surrogate) is searched for by no one.
    NarrowText typedUtf8 = ToNarrowText(names.accountName ? names.accountName.get() : names.principalName.get());
    if (!typedUtf8)
        return;

    LogonState state(settings);
    state.observer = trace;
    state.groupsMet = findings.offline.On() ? &findings.groupsMet : nullptr;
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
        return;
    findings.searchesDone = true;
    findings.flags = state.flags;
    findings.userDn = std::move(found.userDn);
    if (layout.schema == Schema::Ad) {
        findings.accountName = std::move(found.accountName);
        findings.principalName = std::move(found.principalName);
    } else if (found.userName) {
        findings.accountName = WideFromUtf8(found.userName.get(), static_cast<ULONG>(strlen(found.userName.get())));
    }
} // the groups met, the lists, then the narrow user name, are released here

// A logon that no server answered, put to the cache: the user's entry made under these settings,
// when it is not too old and no later than now, its groups put to the lists as they stand today.
void LookUpCache(const SettingsReader &settings, LogonObserver *observer, Findings &findings)
{
    std::unique_ptr<OfflineEntries> entries(new (std::nothrow) OfflineEntries);
    const OfflineStoreState state = entries ? ReadOfflineStore(*entries) : OfflineStoreState::Unreadable;
    OfflineMiss miss = OfflineMiss::StoreUnusable;
    int index = -1;
    if (state == OfflineStoreState::Read || state == OfflineStoreState::Missing) {
        miss = OfflineMiss::NoEntry;
        index = FindOfflineEntry(*entries, findings.directory, findings.names);
    }
    ULONGLONG expiresAt = 0;
    if (index >= 0) {
        const OfflineEntry &entry = entries->At(static_cast<ULONG>(index));
        expiresAt = OfflineEntryExpiry(entry, findings.offline.days);
        if (!OfflineEntryCurrent(entry, findings.offline.days, OfflineClockNow())) {
            miss = OfflineMiss::Expired;
            index = -1;
        }
    }
    if (index < 0) {
        if (observer)
            observer->OfflineEntryMissed(miss);
        return;
    }
    CachedLogon &cached = findings.cached;
    cached.entry = std::move(entries->At(static_cast<ULONG>(index)));
    entries.reset();
    cached.used = true;
    if (observer)
        observer->OfflineEntryUsed(cached.entry, expiresAt,
                                   OfflineAttemptsLeft(cached.entry, findings.offline.attempts));
    LogonState lists(settings);
    lists.observer = observer;
    for (ULONG i = 0; i < cached.entry.groups.Count(); ++i)
        GrantByGroupLists({LogonStepKind::Cached}, cached.entry.groups.At(i), &lists);
    findings.flags = lists.flags;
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
    // The cache's settings, as unreadable as any connection setting when Corvane cannot take them.
    if (!ReadOfflineSettings(settings, findings.offline) ||
        (findings.offline.On() && !ReadDirectoryIdentity(settings, findings.directory))) {
        findings.connectionFailed = true;
        return findings;
    }
    search.askBothNames = findings.offline.On() && layout.schema == Schema::Ad;
    findings.names = SearchesForTypedName(userName, layout.schema == Schema::Ad, layout.Domains());
    bool noServerAnswered = false;
    DirectorySession session = OpenDirectorySession(settings, clock, observer, &noServerAnswered);
    if (!session) {
        findings.connectionFailed = true;
        // Only a list of which no server said anything: a refusal is never turned into a cached logon.
        if (noServerAnswered && findings.offline.On())
            LookUpCache(settings, observer, findings);
        return findings;
    }
    session.domainScope = layout.schema == Schema::Ad;
    FindGroups(session, settings, layout, search, observer, findings);
    findings.session = std::move(session);
    return findings;
}

// How long a change to the store may wait for its lock: never past the logon's bound.
DWORD StoreWaitMs(const LogonClock &clock)
{
    const ULONGLONG left = clock.LeftMs();
    return static_cast<DWORD>(left < kOfflineLockWaitMs ? left : kOfflineLockWaitMs);
}

// The cache's decision: today's lists, then the password against the verifier. The cache
// answered, so each of its refusals is a plain one.
bool ConcludeOffline(const Findings &findings, const WCHAR *password, OfflineUse use, const LogonClock &clock,
                     LoginInfo *info, LogonObserver *observer)
{
    const OfflineEntry &entry = findings.cached.entry;
    if (!findings.flags.allowed || OfflineAttemptsLeft(entry, findings.offline.attempts) == 0)
        return false;
    // Counted before the check and given back after a right one: logons that check at the same
    // time cannot pass the limit together, and a host killed during the check has spent it.
    const DWORD waitMs = StoreWaitMs(clock);
    if (use == OfflineUse::Update && !ReserveOfflineAttempt(findings.directory, entry.userDn.get(), entry.madeAt,
                                                            findings.offline.attempts, waitMs))
        return false;
    const bool accepted = PasswordMatches(password, entry.verifier);
    if (observer)
        observer->PasswordChecked(accepted);
    if (!accepted)
        return false;
    if (use == OfflineUse::Update)
        ClearOfflineAttempts(findings.directory, entry.userDn.get(), entry.madeAt, waitMs);
    if (findings.flags.admin)
        info->isAdmin = 1;
    return true;
}

// The decision on findings made on one state of the settings: the user's one bind, and the flags.
bool Conclude(const SettingsReader &settings, Findings &findings, const WCHAR *password, OfflineUse use,
              const LogonClock &clock, LoginInfo *info, LogonObserver *observer)
{
    // A logon past its bound is refused as such: no server was found wanting.
    if (findings.connectionFailed && !clock.Expired()) {
        if (findings.cached.used && settings.EveryValueRead()) {
            if (password && *password)
                return ConcludeOffline(findings, password, use, clock, info, observer);
            if (observer)
                observer->OfflineEntryMissed(OfflineMiss::EmptyPassword);
        }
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

// What an online logon's outcome does to the user's cached entry. An allowed one renews it, once
// the host has its answer; one that found no such user, or groups the lists refuse, takes it
// away; a refused password leaves it, so that a typo never costs the offline logon.
void KeepCacheUpToDate(const SettingsReader &settings, Findings &findings, bool allowed, const WCHAR *password,
                       const LogonClock &clock)
{
    if (!findings.offline.On() || findings.connectionFailed || !findings.searchesDone || !settings.EveryValueRead())
        return;
    if (allowed) {
        OfflineEntry entry;
        if (!CopyDirectoryIdentity(findings.directory, entry.directory) ||
            !(entry.userDn = CopyWideText(findings.userDn.get())))
            return;
        entry.accountName = std::move(findings.accountName);
        entry.principalName = std::move(findings.principalName);
        entry.groups = std::move(findings.groupsMet);
        entry.madeAt = OfflineClockNow();
        RefreshOfflineEntryLater(std::move(entry), password, findings.offline.users);
    } else if (!findings.userDn || !findings.flags.allowed) {
        ForgetOfflineUser(findings.directory, findings.userDn.get(), findings.names, StoreWaitMs(clock));
    }
}

} // namespace

bool DecideLogon(const WCHAR *userName, const WCHAR *password, LoginInfo *info, LogonObserver *observer,
                 OfflineUse use)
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
        if (!settings.Changed()) {
            const bool allowed = Conclude(settings, findings, password, use, clock, info, observer);
            if (use == OfflineUse::Update)
                KeepCacheUpToDate(settings, findings, allowed, password, clock);
            return allowed;
        }
        if (read == 2)
            return false;
        if (observer)
            observer->SettingsChanged();
    } // the findings (the user's DN, then the session), then the settings key, are released here
}
