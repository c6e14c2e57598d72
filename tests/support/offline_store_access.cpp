#include "offline_store_access.h"

#include "offline_store.h"
#include "offline_store_folder.h"
#include "password_verifier.h"
#include "text_conversion.h"

#include <memory>

namespace {

constexpr DWORD kLockWaitMs = 5000;

std::wstring Copy(const WideText &text) { return text ? text.get() : L""; }

std::unique_ptr<OfflineEntries> ReadEntries(OfflineStoreState *state = nullptr)
{
    std::unique_ptr<OfflineEntries> entries(new OfflineEntries);
    const OfflineStoreState read = ReadOfflineStore(*entries);
    if (state)
        *state = read;
    return entries;
}

} // namespace

bool RemoveOfflineStore()
{
    WCHAR path[MAX_PATH];
    if (!OfflineStorePath(path))
        return false;
    if (!DeleteFileW(path) && !IsMissingPath(GetLastError()))
        return false;
    return !OfflineStoreExists();
}

bool OfflineStoreExists()
{
    WCHAR path[MAX_PATH];
    return OfflineStorePath(path) && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

std::vector<CachedUser> ReadCachedUsers()
{
    std::vector<CachedUser> users;
    std::unique_ptr<OfflineEntries> entries = ReadEntries();
    for (ULONG i = 0; i < entries->Count(); ++i) {
        const OfflineEntry &entry = entries->At(i);
        CachedUser user;
        user.server = Copy(entry.directory.server);
        user.baseDn = Copy(entry.directory.baseDn);
        user.userContainer = Copy(entry.directory.userContainer);
        user.schema = Copy(entry.directory.schema);
        user.userDn = Copy(entry.userDn);
        user.accountName = Copy(entry.accountName);
        user.principalName = Copy(entry.principalName);
        for (ULONG g = 0; g < entry.groups.Count(); ++g)
            user.groups.push_back(entry.groups.At(g));
        user.madeAt = entry.madeAt;
        user.wrongPasswords = entry.wrongPasswords;
        user.verifier.assign(reinterpret_cast<const char *>(&entry.verifier), sizeof entry.verifier);
        users.push_back(user);
    }
    return users;
}

const CachedUser *FindCachedUser(const std::vector<CachedUser> &users, const std::wstring &accountName)
{
    for (const CachedUser &user : users)
        if (user.accountName == accountName)
            return &user;
    return nullptr;
}

bool ChangeCachedEntry(const std::wstring &accountName, const std::function<void(OfflineEntry &)> &change)
{
    OfflineStoreLock lock = OfflineStoreLock::Take(kLockWaitMs);
    if (!lock)
        return false;
    OfflineStoreState state;
    std::unique_ptr<OfflineEntries> entries = ReadEntries(&state);
    if (state != OfflineStoreState::Read)
        return false;
    for (ULONG i = 0; i < entries->Count(); ++i) {
        OfflineEntry &entry = entries->At(i);
        if (entry.accountName && accountName == entry.accountName.get()) {
            change(entry);
            return WriteOfflineStore(*entries);
        }
    }
    return false;
}

bool AddCachedEntry(const DirectoryIdentity &directory, const WCHAR *userDn, const WCHAR *accountName,
                    const WCHAR *password, ULONGLONG madeAt)
{
    OfflineEntry entry;
    if (!CopyDirectoryIdentity(directory, entry.directory) || !MakePasswordVerifier(password, entry.verifier))
        return false;
    entry.userDn = CopyWideText(userDn);
    entry.accountName = CopyWideText(accountName);
    entry.madeAt = madeAt;
    OfflineStoreLock lock = OfflineStoreLock::Take(kLockWaitMs);
    if (!lock)
        return false;
    OfflineStoreState state;
    std::unique_ptr<OfflineEntries> entries = ReadEntries(&state);
    if (state != OfflineStoreState::Read && state != OfflineStoreState::Missing)
        return false;
    return entries->Add(std::move(entry)) && WriteOfflineStore(*entries);
}
