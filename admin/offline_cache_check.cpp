#include "offline_cache_check.h"

#include "connection_settings.h"
#include "offline_settings.h"
#include "stored_type_text.h"
#include "utf8_text.h"

#include <string>

namespace {

struct CacheNumber {
    const OfflineNumber &setting; // its name, default and range, as the plug-in reads it
    const char *unit;             // "days"
    const char *meaning;          // with the range, for the setting's line
};

const CacheNumber kDays = {kOfflineDays, "days", "days a cached entry is used: 1 to 365; 0: no offline cache"};
const CacheNumber kUsers = {kOfflineUsers, "users", "users kept: 1 to 50"};
const CacheNumber kAttempts = {kOfflineAttempts, "wrong passwords",
                               "wrong passwords in a row a cached user may give; 0: no cached logon"};

std::string Wanted(const CacheNumber &number)
{
    std::string wanted = std::string("a REG_DWORD of ") + number.unit;
    if (number.setting.most != MAXDWORD)
        wanted += ", " + std::to_string(number.setting.least) + " to " + std::to_string(number.setting.most);
    return wanted;
}

// The setting's line: its value (the default where it is not set), its meaning and range. False when
// it is stored as a type Corvane does not read, or out of its range: a problem, for every logon is
// then refused as if no server answered.
bool CheckNumber(CheckRun &run, const CacheNumber &number, DWORD &value)
{
    const WCHAR *name = number.setting.name;
    const StoredValue *stored = FindValue(run.values, name);
    if (!run.settings.ReadNumber(name, number.setting.fallback, value)) {
        run.report.Problem(name, "not understood (" + Wanted(number) + "): " + StoredAs(stored->type, stored->bytes) +
                                     ", which Corvane does not read: every logon is refused with \"Error connecting to "
                                     "server\": store a REG_DWORD");
        return false;
    }
    if (!number.setting.InRange(value)) {
        run.report.Problem(name, std::to_string(value) + ": out of range (" + Wanted(number) +
                                     "): every logon is refused with \"Error connecting to server\"");
        return false;
    }
    run.report.Line("  " + Utf8(name) + ": " + std::to_string(value) + (stored ? "" : ", the default") + " (" +
                    number.meaning + ")");
    return true;
}

} // namespace

void CheckOfflineCache(CheckRun &run)
{
    DWORD days = 0;
    if (!CheckNumber(run, kDays, days))
        return; // a logon reads no further
    if (days == 0) {
        // Not read at all: a stale value left behind refuses nothing.
        for (const CacheNumber *number : {&kUsers, &kAttempts})
            if (FindValue(run.values, number->setting.name))
                run.report.Warning(number->setting.name, "read only with offline_days set: ignored");
        return;
    }
    DWORD users = 0, attempts = 0;
    const bool usersRead = CheckNumber(run, kUsers, users);
    if (!CheckNumber(run, kAttempts, attempts) || !usersRead)
        return;
    if (attempts == 0) {
        run.report.Warning(L"offline_attempts", "0: no cached logon at all: nothing is cached or read");
        return;
    }
    // The plug-in's own reader decides; the lines above only name the value at fault.
    OfflineSettings offline;
    if (!ReadOfflineSettings(run.settings, offline)) {
        run.report.Problem(L"offline_days", "the offline cache's settings are not understood: every logon is refused");
        return;
    }
    Transport transport = Transport::Clear;
    if (offline.On() && ReadTransport(run.settings, transport) && transport == Transport::Clear)
        run.report.Warning(L"offline_days", "set without tls: each cached verifier is made from a password that "
                                            "crossed the network in clear text: set tls (starttls or ldaps)");
}
