/*
 * Prints the offline store for an administrator: where it is, today's cache settings, the store's
 * state, then each entry judged against those settings. Settings that cannot be read do not stop
 * the listing; they only leave out the lines that would depend on them. RunOfflineList gathers the
 * settings, today's directory identity and one clock reading, and hands them to PrintEntry for
 * every entry.
 */
#include "offline_commands.h"

#include "offline_entry_text.h"
#include "offline_settings.h"
#include "offline_store.h"
#include "print_text.h"
#include "settings.h"
#include "store_privileges.h"

#include <memory>
#include <string>

namespace {

// offline may be relied on only when offlineRead is true, and today is null when the directory
// settings could not be read.
void PrintEntry(const OfflineEntry &entry, const OfflineSettings &offline, bool offlineRead,
                const DirectoryIdentity *today, ULONGLONG now)
{
    Print("user: ");
    // An entry may have no account name; its DN then heads the entry.
    PrintWide(entry.accountName ? entry.accountName.get() : entry.userDn.get());
    PrintLine("");
    PrintEntryNames(entry, "  ");
    // The age below is an unsigned difference, which would wrap to an enormous one for an entry
    // made after now, so it is worked out only when the entry is not ahead.
    const bool ahead = OfflineEntryAheadOfClock(entry, now);
    PrintFormat("  made: %s, %s\n", UtcTime(entry.madeAt).c_str(),
                ahead ? "later than this machine's clock: it counts as expired"
                      : (Duration(now - entry.madeAt) + " ago").c_str());
    // An entry ahead of the clock was already called expired above, and with offline_days 0 there
    // is no age limit to hold it to.
    if (offlineRead && offline.days && !ahead && !OfflineEntryCurrent(entry, offline.days, now))
        PrintFormat("    older than offline_days (%lu): never used again; the user's next online logon renews it\n",
                    static_cast<unsigned long>(offline.days));
    PrintFormat("  groups: %lu\n", static_cast<unsigned long>(entry.groups.Count()));
    const unsigned long wrong = entry.wrongPasswords;
    // Attempts left mean something only with the cache's settings understood and offline_days set;
    // otherwise the bare count is printed.
    if (offlineRead && offline.days)
        PrintFormat("  wrong passwords since: %lu; attempts left under offline_attempts %lu: %lu\n", wrong,
                    static_cast<unsigned long>(offline.attempts),
                    static_cast<unsigned long>(OfflineAttemptsLeft(entry, offline.attempts)));
    else
        PrintFormat("  wrong passwords since: %lu\n", wrong);
    PrintFormat("  made under: %s\n", DirectoryText(entry.directory).c_str());
    // Entries made under other settings stay listed, marked as unused under today's.
    if (today)
        PrintLine(SameDirectory(entry.directory, *today) ? "    today's settings: the same"
                                                         : "    today's settings: other ones: never used under them");
    // A count of zero iterations marks an entry without a verifier. Only its presence is printed,
    // not its contents.
    PrintFormat("  password verifier: %s\n", entry.verifier.iterations ? "present" : "none");
}

} // namespace

int RunOfflineList()
{
    // Comes before the store is read, which may need these privileges. A failure only warns: the
    // read is still tried, and its state tells how it went.
    if (!EnableStorePrivileges())
        PrintLine("warning: the backup and restore privileges could not be enabled: the store may not be readable "
                  "(run as an administrator, elevated)");
    const SettingsReader settings = SettingsReader::Open(false);
    OfflineSettings offline;
    const bool offlineRead = ReadOfflineSettings(settings, offline);
    DirectoryIdentity today;
    const bool todayRead = ReadDirectoryIdentity(settings, today);
    WCHAR path[MAX_PATH];
    Print("offline store: ");
    // path is filled only when the call succeeds, so it is printed only then.
    PrintWide(OfflineStorePath(path) ? path : L"(this system names no ProgramData folder)");
    PrintLine("");
    if (!offlineRead)
        PrintLine("settings: offline_days, offline_users or offline_attempts is not understood (every logon is "
                  "refused; corvane-admin check says which)");
    else if (!offline.On())
        PrintLine("settings: the offline cache is off (offline_days not set or 0, or offline_attempts 0): no entry "
                  "below is used");
    else
        PrintFormat("settings: offline_days %lu, offline_users %lu, offline_attempts %lu\n",
                    static_cast<unsigned long>(offline.days), static_cast<unsigned long>(offline.users),
                    static_cast<unsigned long>(offline.attempts));
    const auto entries = std::make_unique<OfflineEntries>();
    const OfflineStoreState state = ReadOfflineStore(*entries);
    // A missing store is a valid answer to a listing and exits with 0; any other state that is not
    // Read exits with 1.
    if (state != OfflineStoreState::Read) {
        PrintFormat("the store is %s\n", StoreStateText(state));
        return state == OfflineStoreState::Missing ? 0 : 1;
    }
    PrintFormat("%lu cached %s\n", static_cast<unsigned long>(entries->Count()),
                entries->Count() == 1 ? "user" : "users");
    // Read once, so that all ages are measured from the same moment, and after the store, so that
    // an entry written just before the read does not seem to lie ahead of the clock.
    const ULONGLONG now = OfflineClockNow();
    for (ULONG i = 0; i < entries->Count(); ++i)
        PrintEntry(entries->At(i), offline, offlineRead, todayRead ? &today : nullptr, now);
    return 0;
}
