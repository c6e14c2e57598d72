// The offline logon's settings: offline_days, offline_users, offline_attempts (REG_DWORD).
#pragma once

#include "offline_entry.h"

#include <windows.h>

class SettingsReader;

constexpr DWORD kMaxOfflineDays = 365;
constexpr DWORD kDefaultOfflineUsers = 10; // Windows' own default for its cached logons
constexpr DWORD kDefaultOfflineAttempts = 5;

// One of the three as ReadOfflineSettings takes it: the value that stands for it where it is not
// set, and the range outside which a logon is refused. corvane-admin names its faults by these.
struct OfflineNumber {
    const WCHAR *name;
    DWORD fallback, least, most;
    bool InRange(DWORD value) const { return value >= least && value <= most; }
};
constexpr OfflineNumber kOfflineDays = {L"offline_days", 0, 0, kMaxOfflineDays};
constexpr OfflineNumber kOfflineUsers = {L"offline_users", kDefaultOfflineUsers, 1, kMaxOfflineUsers};
constexpr OfflineNumber kOfflineAttempts = {L"offline_attempts", kDefaultOfflineAttempts, 0, MAXDWORD};

struct OfflineSettings {
    DWORD days = 0;                            // 0: no cache at all, nothing written or read
    DWORD users = kDefaultOfflineUsers;        // 1 to kMaxOfflineUsers
    DWORD attempts = kDefaultOfflineAttempts;  // 0: no cached logon at all
    // The cache is written and read: offline_days set and attempts left to allow.
    bool On() const { return days != 0 && attempts != 0; }
};

// False when a value is stored as another type than a DWORD, or out of its range (offline_days
// past 365, offline_users 0 or past 50): the logon is then refused with the connection error, as
// for any setting Corvane cannot understand. Settings that are absent read as their defaults;
// without offline_days the other two are not read at all.
bool ReadOfflineSettings(const SettingsReader &settings, OfflineSettings &offline);

// The settings a cached entry is made under and used under alone: server, base_dn,
// user_container and schema, as stored. False when one is not stored as text.
bool ReadDirectoryIdentity(const SettingsReader &settings, DirectoryIdentity &directory);
