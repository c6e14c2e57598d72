#include "offline_settings.h"

#include "offline_entry.h"
#include "settings.h"

bool ReadOfflineSettings(const SettingsReader &settings, OfflineSettings &offline)
{
    offline = OfflineSettings();
    if (!settings.ReadNumber(kOfflineDays.name, kOfflineDays.fallback, offline.days))
        return false;
    // With the cache off the other two say nothing, and are not read: a stale value left behind
    // must not refuse logons that never use them.
    if (offline.days == 0)
        return true;
    if (!settings.ReadNumber(kOfflineUsers.name, kOfflineUsers.fallback, offline.users) ||
        !settings.ReadNumber(kOfflineAttempts.name, kOfflineAttempts.fallback, offline.attempts))
        return false;
    return kOfflineDays.InRange(offline.days) && kOfflineUsers.InRange(offline.users);
}

bool ReadDirectoryIdentity(const SettingsReader &settings, DirectoryIdentity &directory)
{
    return settings.ReadText(L"server", directory.server) && settings.ReadText(L"base_dn", directory.baseDn) &&
           settings.ReadText(L"user_container", directory.userContainer) &&
           settings.ReadText(L"schema", directory.schema);
}
