#include "offline_commands.h"

#include "account_name.h"
#include "directory_layout.h"
#include "offline_entry_text.h"
#include "offline_store.h"
#include "offline_store_folder.h"
#include "offline_updates.h"
#include "print_text.h"
#include "settings.h"
#include "store_privileges.h"
#include "utf8_text.h"

#include <memory>
#include <string>
#include <vector>

namespace {

enum ExitCode { kDone = 0, kFailed = 1 };

int Fail(const std::string &why)
{
    PrintError(("corvane-admin: " + why + "\n").c_str());
    return kFailed;
}

void WarnWithoutPrivileges()
{
    if (!EnableStorePrivileges())
        PrintError("corvane-admin: warning: the backup and restore privileges could not be enabled (run as an "
                   "administrator, elevated)\n");
}

// One entry the name found, as it was before it went.
struct Forgotten {
    std::wstring dn;
    std::string directory;
};

} // namespace

int RunOfflineForget(const WCHAR *userName)
{
    WarnWithoutPrivileges();
    // The names a logon would look the user up by, under today's layout (a domain's prefix or
    // suffix taken off under ad).
    const SettingsReader settings = SettingsReader::Open(false);
    DirectoryLayout layout;
    if (!ReadDirectoryLayout(settings, layout))
        return Fail("schema, nesting, member_of, domain or ad_groups is not understood (corvane-admin check): the "
                    "name cannot be looked up as a logon would: nothing forgotten");
    const AccountSearches names = SearchesForTypedName(userName, layout.schema == Schema::Ad, layout.Domains());
    if (!names.principalName && !names.accountName)
        return Fail("the name names another domain, or nothing: no cached entry is found by it");

    // Held across the read and the removals, so that what is reported is what went; the plug-in's
    // removals take the same lock again, which a mutex grants the thread that holds it.
    const OfflineStoreLock lock = OfflineStoreLock::Take(kOfflineLockWaitMs);
    if (!lock)
        return Fail("the offline store is in use (its lock was not free within 5 seconds): nothing forgotten");
    const auto entries = std::make_unique<OfflineEntries>();
    const OfflineStoreState state = ReadOfflineStore(*entries);
    if (state == OfflineStoreState::Missing)
        return Fail("there is no offline store: nothing to forget");
    if (state != OfflineStoreState::Read)
        return Fail(std::string("the offline store is ") + StoreStateText(state) +
                    ": nothing in it is used (corvane-admin offline forget --all removes it)");

    // Every set of settings the store holds entries of: an entry of settings no longer in use is
    // the user's all the same.
    std::vector<Forgotten> forgotten;
    std::vector<DirectoryIdentity> directories;
    for (ULONG i = 0; i < entries->Count(); ++i) {
        const DirectoryIdentity &directory = entries->At(i).directory;
        bool seen = false;
        for (const DirectoryIdentity &other : directories)
            seen |= SameDirectory(other, directory);
        DirectoryIdentity copy;
        if (!seen && !CopyDirectoryIdentity(directory, copy))
            return Fail("out of memory: nothing forgotten");
        if (!seen)
            directories.push_back(std::move(copy));
    }
    for (const DirectoryIdentity &directory : directories) {
        DnList removed;
        if (!ForgetOfflineUser(directory, nullptr, names, kOfflineLockWaitMs, &removed))
            return Fail("the offline store could not be written: nothing forgotten");
        for (ULONG i = 0; i < removed.Count(); ++i)
            forgotten.push_back({removed.At(i), DirectoryText(directory)});
    }
    if (forgotten.empty())
        return Fail("no cached entry is found by \"" + Utf8(userName) +
                    "\" (corvane-admin offline list shows what is cached)");
    for (const Forgotten &entry : forgotten) {
        Print("forgotten: ");
        PrintWide(entry.dn.c_str());
        PrintFormat(" (made under %s)\n", entry.directory.c_str());
    }
    return kDone;
}

int RunOfflineForgetAll()
{
    WarnWithoutPrivileges();
    OfflineStorePaths paths;
    if (!GetOfflineStorePaths(paths))
        return Fail("this system names no ProgramData folder: there is no offline store");
    const OfflineStoreLock lock = OfflineStoreLock::Take(kOfflineLockWaitMs);
    if (!lock)
        return Fail("the offline store is in use (its lock was not free within 5 seconds): nothing forgotten");
    // Administrators may delete in the store's folder: the files go as any other does. A next
    // store that a killed writer left behind holds verifiers too; no writer runs while the lock
    // is held, so it is never one being written.
    const bool pendingGone = DeleteFileW(paths.pending) || IsMissingPath(GetLastError());
    if (!DeleteFileW(paths.store)) {
        const DWORD error = GetLastError();
        if (IsMissingPath(error) && pendingGone)
            return Fail("there is no offline store: nothing to forget");
        if (!IsMissingPath(error))
            return Fail("the offline store could not be removed (error " + std::to_string(error) +
                        "); run as an administrator, elevated");
    }
    if (!pendingGone)
        return Fail("the offline store was removed, but a leftover of an interrupted write could not be");
    Print("offline store removed, every cached user with it: ");
    PrintWide(paths.store);
    PrintLine("");
    return kDone;
}
