/*
 * Copies the values of a registry key into a map that ignores letter case, and reports what stands
 * in the way of a full check. ListSettingsValues does the reading and records how it ended;
 * ReportListing turns a bad ending into a problem. CheckOtherView runs the same listing on the
 * 64-bit view and compares it with the values the caller already has.
 */
#include "registry_listing.h"

#include "registry_key.h"
#include "setting_names.h"
#include "settings.h"
#include "utf8_text.h"

namespace {

// A value written between the sizes and the read makes the buffers too small: ask again, a few
// times at most.
constexpr DWORD kMaxRetries = 8;
// Bounds the listing even when each read succeeds; reaching it counts as cut short.
constexpr DWORD kMaxValues = 0x100000;

std::wstring KeyName() { return std::wstring(L"HKLM\\") + kSettingsKeyPath; }

// The same names (in any letter case, as the registry compares them), types and bytes.
bool SameValues(const StoredValues &a, const StoredValues &b)
{
    // Names are unique within each map, so equal sizes plus a match for every name of `a` prove
    // that `b` holds nothing more.
    if (a.size() != b.size())
        return false;
    for (const auto &[name, v] : a) {
        const StoredValue *other = FindValue(b, name.c_str());
        if (!other || other->type != v.type || other->data != v.data)
            return false;
    }
    return true;
}

} // namespace

bool CaselessLess::operator()(const std::wstring &a, const std::wstring &b) const
{
    // An ordinal comparison does not depend on the user's locale; TRUE ignores case, so "Server"
    // and "SERVER" are one key.
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_LESS_THAN;
}

RegistryListing ListSettingsValues(HKEY key)
{
    RegistryListing listing;
    if (!key)
        return listing;
    listing.keyFound = true;
    DWORD nameUnits = 0, dataBytes = 0;
    std::vector<WCHAR> name;
    std::vector<BYTE> data;
    // Makes the first pass size the buffers before it reads.
    LONG status = ERROR_MORE_DATA;
    for (DWORD index = 0, retries = 0; index < kMaxValues && retries < kMaxRetries;) {
        if (status == ERROR_MORE_DATA) {
            if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &nameUnits,
                                 &dataBytes, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            // The reported longest name leaves out its terminating null, which RegEnumValueW needs
            // room for.
            name.assign(nameUnits + 1, 0);
            data.assign(dataBytes, 0);
        }
        // Both sizes are in-out arguments, so they must be set to the full buffers again before
        // each read.
        DWORD units = static_cast<DWORD>(name.size()), bytes = dataBytes, type = 0;
        status = RegEnumValueW(key, index, name.data(), &units, nullptr, &type, data.data(), &bytes);
        if (status == ERROR_NO_MORE_ITEMS)
            return listing;
        if (status == ERROR_MORE_DATA) {
            // The index stays, so the same value is read again with fresh sizes. A successful read
            // resets the count: only eight failures in a row give up.
            ++retries;
            continue;
        }
        if (status != ERROR_SUCCESS) {
            listing.failure = status;
            return listing;
        }
        // If values shift during the listing and a name comes up twice, the later read replaces
        // the earlier.
        StoredValue &v = listing.values[std::wstring(name.data(), units)];
        v.type = type;
        v.bytes = bytes;
        v.data.assign(data.data(), data.data() + bytes);
        ++index;
        retries = 0;
    }
    // Reached when the sizes cannot be queried, the retries run out or kMaxValues is hit; what was
    // read so far is kept.
    listing.cutShort = true;
    return listing;
}

void ReportListing(const RegistryListing &listing, CheckReport &report)
{
    if (listing.failure != ERROR_SUCCESS)
        report.Problem(KeyName(), "a value could not be read (error " + std::to_string(listing.failure) +
                                      "): the values after it were not checked");
    else if (listing.cutShort)
        report.Problem(KeyName(), "its values could not be listed to their end");
}

// 64-bit regedit, reg without /reg:32 and Group Policy Preferences write the path as 64-bit
// programs see it: the commonest way to a machine that seems set up.
void CheckOtherView(const StoredValues &values, CheckReport &report)
{
    if (!OnWow64())
        return;
    HKEY raw = nullptr;
    // Without KEY_WOW64_64KEY a 32-bit program would be redirected to its own view and compare it
    // with itself. A key that cannot be opened is passed over silently.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKeyPath, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &raw) !=
        ERROR_SUCCESS)
        return;
    RegistryKey key(raw);
    const RegistryListing other = ListSettingsValues(key.get());
    if (other.values.empty())
        return;
    const std::string key64 = Utf8(KeyName().c_str()) + " as 64-bit programs see it";
    if (values.empty())
        report.Problem(KeyName(), "settings found only in the 64-bit view (" + key64 +
                                      "), where Corvane never reads: import them with reg import FILE /reg:32");
    else if (!SameValues(values, other.values))
        report.Warning(KeyName(), "the 64-bit view (" + key64 +
                                      ") holds other settings, which Corvane never reads: the ones checked here are "
                                      "the 32-bit view's");
}

bool OnWow64()
{
    BOOL wow64 = FALSE;
    // A failed query counts as no second view.
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

const StoredValue *FindValue(const StoredValues &values, const WCHAR *name)
{
    // The pointer leads into the map and holds only while that entry exists.
    const auto found = values.find(name);
    return found == values.end() ? nullptr : &found->second;
}
