/*
 * Reads the settings a session needs, group by group, and stops at the first group that is
 * refused. The group readers mostly say only that something is wrong, so each has a refusal
 * function that reads its settings again one at a time to find which. Refusal then words the
 * result for that setting. The order of the groups decides which fault is named when there are
 * several.
 */
#include "session_settings.h"

#include "offline_settings.h"
#include "stored_type_text.h"
#include "utf8_text.h"

#include <wchar.h>

#include <utility>

namespace {

// What a setting that the plug-in's reader refused is: its stored type where the reader refused
// the type, and what the setting must hold.
SessionRefusal Refusal(const SettingsReader &reader, const WCHAR *name, bool number, const char *wanted)
{
    // The second read tells a wrong type from a wrong content. If it fails, the stored type and
    // size go in front of what is wanted; if it succeeds, as for a REG_DWORD out of range, only
    // what is wanted is given.
    WideText text;
    DWORD value = 0;
    const bool typeRead = number ? reader.ReadNumber(name, 0, value) : reader.ReadText(name, text);
    std::string detail = wanted;
    if (!typeRead) {
        const StoredSetting stored = reader.Describe(name);
        detail = StoredAs(stored.type, stored.bytes) + "; " + detail;
    }
    SessionRefusal refusal;
    refusal.setting = name;
    // `what` leaves the setting unnamed, as `setting` carries it; `why` names it and can stand
    // alone.
    refusal.what = "not understood (" + detail + "): every logon is refused";
    refusal.why = Utf8(name) + " holds a value Corvane does not understand (" + detail + ")";
    return refusal;
}

const char kExactText[] = "text, exact UTF-16";

// The layout's reader says only that one of its values is wrong; its single readers say which.
SessionRefusal LayoutRefusal(const SettingsReader &reader)
{
    // Only the success of these reads counts; the values are dropped.
    DWORD nesting = 0;
    if (!reader.ReadNumber(L"nesting", 3, nesting))
        return Refusal(reader, L"nesting", true, "a REG_DWORD of levels");
    for (const WCHAR *name : {L"member_of", L"domain"}) {
        WideText text;
        if (!reader.ReadExactText(name, text))
            return Refusal(reader, name, false, kExactText);
    }
    // Found by elimination: the other layout settings read well, so the schema's value is the one
    // refused.
    return Refusal(reader, L"schema", false, "rfc2307, rfc2307bis or ad");
}

SessionRefusal SearchRefusal(const SettingsReader &reader)
{
    // The first one that fails is named, even when later ones are wrong too.
    for (const WCHAR *name : {L"user_container", L"user_attribute", L"groupAttribute", L"base_dn", L"filter"}) {
        WideText text;
        if (!reader.ReadExactText(name, text)) {
            SessionRefusal refusal = Refusal(reader, name, false, kExactText);
            refusal.refusedAsLogon = true;
            return refusal;
        }
    }
    SessionRefusal refusal; // not expected: these are the settings ReadSearchSettings reads
    refusal.setting = L"filter";
    refusal.what = "a search setting holds a value Corvane cannot send as stored: every logon is refused";
    refusal.why = "a search setting holds a value Corvane cannot send as stored";
    refusal.refusedAsLogon = true;
    return refusal;
}

// The cache's settings, which a logon reads after the search settings: which one the plug-in's
// reader refused, and the settings an entry is made under, where one is not text.
SessionRefusal OfflineRefusal(const SettingsReader &reader)
{
    // The pairs refer to the OfflineNumber constants, so range and fallback are the very ones
    // those constants define.
    const std::pair<const OfflineNumber &, const char *> numbers[] = {
        {kOfflineDays, "a REG_DWORD of days, at most 365"},
        {kOfflineUsers, "a REG_DWORD of users, 1 to 50"},
        {kOfflineAttempts, "a REG_DWORD of wrong passwords"},
    };
    for (const auto &[number, wanted] : numbers) {
        DWORD value = 0;
        // A wrong type and a number out of range both end here; Refusal tells them apart.
        if (!reader.ReadNumber(number.name, number.fallback, value) || !number.InRange(value))
            return Refusal(reader, number.name, true, wanted);
    }
    // ReadText is enough here, where the search settings demand exact text.
    for (const WCHAR *name : {L"server", L"base_dn", L"user_container", L"schema"}) {
        WideText text;
        if (!reader.ReadText(name, text))
            return Refusal(reader, name, false, "text");
    }
    SessionRefusal refusal; // not expected: these are the settings the cache's readers read
    refusal.setting = L"offline_days";
    refusal.what = "the offline cache's settings are not understood: every logon is refused";
    refusal.why = "the offline cache's settings are not understood";
    return refusal;
}

SessionRefusal ConnectionRefusal(const SettingsReader &reader, const WCHAR *name)
{
    // The connection's reader names the setting it refused, so no second search is needed, only
    // the wording that fits it.
    if (wcscmp(name, L"timeout") == 0)
        return Refusal(reader, name, true, "a REG_DWORD of seconds, at most 86,400");
    return Refusal(reader, name, false, wcscmp(name, L"tls") == 0 ? "starttls or ldaps" : kExactText);
}

SessionRefusal IdentityRefusal(const SettingsReader &reader)
{
    WideText dn;
    // Once bind_dn itself reads as text, the fault must lie with its password.
    if (!reader.ReadText(L"bind_dn", dn))
        return Refusal(reader, L"bind_dn", false, "text");
    SessionRefusal refusal;
    refusal.setting = L"bind_dn";
    // Separates a password that is stored but does not decrypt from one that was never stored, as
    // both make the identity unreadable.
    refusal.what = IsBindPasswordStored(reader)
                       ? "the password stored for it does not decrypt on this machine (corvane-admin "
                         "set-bind-password): every logon is refused"
                       : "no password stored for it (corvane-admin set-bind-password): every logon is refused";
    refusal.why = "bind_dn is set, but no password for it is stored, or it does not decrypt (corvane-admin "
                  "set-bind-password)";
    return refusal;
}

} // namespace

SessionRefusal ReadSessionSettings(const SettingsReader &reader, SessionSettings &settings)
{
    if (!ReadDirectoryLayout(reader, settings.layout))
        return LayoutRefusal(reader);
    // Needs the layout filled in above, so these two reads cannot change places.
    if (!ReadSearchSettings(reader, settings.layout, settings.search))
        return SearchRefusal(reader);
    // Both are read only to see whether they are accepted, and are dropped afterwards.
    OfflineSettings offline;
    DirectoryIdentity directory;
    // The directory identity is read only with the cache on, so with it off a fault there refuses
    // nothing at this point.
    if (!ReadOfflineSettings(reader, offline) || (offline.On() && !ReadDirectoryIdentity(reader, directory)))
        return OfflineRefusal(reader);
    // Returns the refused setting's name, or null when all is well.
    if (const WCHAR *name = ReadConnectionSettings(reader, settings.connection))
        return ConnectionRefusal(reader, name);
    if (!ReadSessionIdentity(reader, settings.identity))
        return IdentityRefusal(reader);
    // A refusal left at its defaults reports that every group was accepted. After any other
    // return, `settings` may be partly filled.
    return SessionRefusal();
}
