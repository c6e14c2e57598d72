/*
 * Puts the offline store's times, directory settings, states and entry names into words for a
 * report. Most functions return text for the caller to place in a line; PrintEntryNames prints its
 * lines itself. Times and durations are in FILETIME units of 100 nanoseconds, and fractions are
 * cut off, never rounded up.
 */
#include "offline_entry_text.h"

#include "print_text.h"
#include "utf8_text.h"

#include <stdio.h>

#include <utility>

namespace {

// Ten million units make a second, so a minute is 600,000,000.
constexpr ULONGLONG kUnitsPerMinute = 60ULL * 10000000;

std::string Count(ULONGLONG count, const char *unit)
{
    return std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
}

// A null text is worded as "not set", so a setting left out still shows in the line.
std::string Setting(const char *name, const WideText &text)
{
    return std::string(name) + (text ? " " + Quoted(text.get()) : std::string(" not set"));
}

} // namespace

std::string UtcTime(ULONGLONG fileTime)
{
    const FILETIME time = {static_cast<DWORD>(fileTime), static_cast<DWORD>(fileTime >> 32)};
    SYSTEMTIME utc;
    // The call refuses values with the top bit set, and utc is then not filled in, so it must not
    // be formatted.
    if (!FileTimeToSystemTime(&time, &utc))
        return "(a time past the calendar)";
    char text[32];
    snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u UTC", utc.wYear, utc.wMonth, utc.wDay, utc.wHour,
             utc.wMinute, utc.wSecond);
    return text;
}

std::string Duration(ULONGLONG units)
{
    // Each division drops the remainder: 4,499 minutes are 74 hours, or 3 days, and print as "3
    // days 2 hours" without the 59 minutes left over. A second unit of zero is left out.
    const ULONGLONG minutes = units / kUnitsPerMinute, hours = minutes / 60, days = hours / 24;
    if (days)
        return Count(days, "day") + (hours % 24 ? " " + Count(hours % 24, "hour") : std::string());
    if (hours)
        return Count(hours, "hour") + (minutes % 60 ? " " + Count(minutes % 60, "minute") : std::string());
    return minutes ? Count(minutes, "minute") : std::string("less than a minute");
}

std::string DirectoryText(const DirectoryIdentity &directory)
{
    return Setting("server", directory.server) + ", " + Setting("base_dn", directory.baseDn) + ", " +
           Setting("user_container", directory.userContainer) + ", " + Setting("schema", directory.schema);
}

// The texts are literals: callers may keep the pointer and must not free it.
const char *StoreStateText(OfflineStoreState state)
{
    switch (state) {
    case OfflineStoreState::Read: return "read";
    case OfflineStoreState::Missing:
        return "missing: none was written yet (an allowed online logon with offline_days set writes it)";
    case OfflineStoreState::Unreadable:
        return "unreadable: it could not be opened or read (access or sharing): taken as empty";
    case OfflineStoreState::Foreign: return "foreign: not a store, or of another version: taken as empty";
    case OfflineStoreState::TooLarge: return "too large (more than 16 MiB): taken as empty";
    case OfflineStoreState::Corrupt:
        return "corrupt: it does not decrypt on this machine or fails its own checks: taken as empty";
    case OfflineStoreState::Untrusted:
        return "untrusted: it or a folder above it is a link, or is owned by another than SYSTEM or Administrators: "
               "taken as empty";
    }
    // Reached only by a value outside the cases above.
    return "of no known state";
}

void PrintEntryNames(const OfflineEntry &entry, const char *indent)
{
    // The pairs borrow the entry's pointers for the length of the loop; a name the entry lacks is
    // null and prints as "(none)".
    for (const auto &[label, text] : {std::make_pair("DN: ", entry.userDn.get()),
                                      std::make_pair("account name: ", entry.accountName.get()),
                                      std::make_pair("principal name: ", entry.principalName.get())}) {
        Print(indent);
        Print(label);
        PrintWide(text ? text : L"(none)");
        PrintLine("");
    }
}
