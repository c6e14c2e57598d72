// What one logon did, step by step, for corvane-admin explain. The plug-in itself passes none:
// it writes no log and shows nothing.
#pragma once

#include <windows.h>

// What a search was for, or what found a group.
enum class LogonStepKind {
    User,         // the user's entry
    PrimaryGroup, // the group the entry names as its primary group
    Memberships,  // the groups that list the user
    MemberOf,     // a value of the entry's member_of attribute
    NestedLevel,  // the groups that list a group of the level below
    TokenGroups,  // Active Directory: the user's tokenGroups (level 0), then the lookups of its SIDs (1, 2...)
    Cached,       // a group of the user's offline entry, when no server answered
};

struct LogonStep {
    LogonStepKind kind;
    DWORD level = 0; // NestedLevel: 1 for the groups that list the direct ones; TokenGroups: the lookup
};

struct ConnectionSettings;
struct OfflineEntry;
struct ServerOpening;

// Why no server answering did not lead to a cached logon.
enum class OfflineMiss {
    EmptyPassword, // never checked offline
    StoreUnusable, // missing, unreadable or not intact: read as empty
    NoEntry,       // no entry of these settings holds the name (or more than one does)
    Expired,       // older than offline_days, or made later than the clock says it is now
};

// Each step is heard only by an observer that overrides it.
class LogonObserver {
public:
    virtual ~LogonObserver() = default;
    // One server's opening and what it came to (`host` none: the client's default host).
    virtual void ServerTried(const WCHAR *host, const ConnectionSettings &settings, const ServerOpening &opening)
    {
        (void)host, (void)settings, (void)opening;
    }
    // The server that completed the session's opening bind, and how it was reached.
    virtual void SessionOpened(const WCHAR *host, const char *transport) { (void)host, (void)transport; }
    // One search as it was sent, with the server's result code and the entries it sent.
    virtual void Searched(LogonStep step, const WCHAR *base, const WCHAR *filter, WCHAR **attributes, ULONG code,
                          ULONG entries)
    {
        (void)step, (void)base, (void)filter, (void)attributes, (void)code, (void)entries;
    }
    // The user's entry, and the value of user_attribute that names the user there (UTF-8): none
    // when no value equals the name typed, and then the entry is not the user's.
    virtual void UserEntry(const WCHAR *userDn, const char *name) { (void)userDn, (void)name; }
    // How many entries of the user search hold the name typed, when that is not exactly one:
    // the user is not known for certain, and the logon is refused without a bind.
    virtual void UserEntriesMatched(ULONG matches) { (void)matches; }
    // The first value of the group attribute (UTF-8); none when the entry has none or it is not exact.
    virtual void GroupValue(const char *value) { (void)value; }
    // Active Directory: the SID the primary group is looked for by; none when the entry's
    // objectSid or primaryGroupID is missing or not what Active Directory sends.
    virtual void PrimaryGroupSid(const WCHAR *sid) { (void)sid; }
    // One group DN put to both lists: the index of its entry in each, or -1.
    virtual void Compared(LogonStep step, const WCHAR *groupDn, int adminIndex, int userIndex)
    {
        (void)step, (void)groupDn, (void)adminIndex, (void)userIndex;
    }
    virtual void PasswordChecked(bool accepted) { (void)accepted; }
    // The user's bind was refused with `code`, and the server's diagnostic message (none when it
    // sent none): Active Directory names its reason there (data 775: locked out).
    virtual void PasswordRefused(ULONG code, const WCHAR *serverText) { (void)code, (void)serverText; }
    // The settings key changed while the logon read it: what it found is dropped, and the
    // searches run again on a new read of the settings.
    virtual void SettingsChanged() {}
    // No server answered, and the cache decides: the user's entry, when it stops being usable
    // (UTC, FILETIME units), and the wrong passwords it still allows (0: it refuses until the
    // user's next online logon). Its groups follow as Compared, of step Cached.
    virtual void OfflineEntryUsed(const OfflineEntry &entry, ULONGLONG expiresAt, DWORD attemptsLeft)
    {
        (void)entry, (void)expiresAt, (void)attemptsLeft;
    }
    // No server answered, and the cache had nothing to decide by: the connection error stands.
    virtual void OfflineEntryMissed(OfflineMiss why) { (void)why; }
};
