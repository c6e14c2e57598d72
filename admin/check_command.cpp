#include "check_command.h"

#include "base_search.h"
#include "bounded_run.h"
#include "check_report.h"
#include "connection_settings.h"
#include "directory_layout.h"
#include "directory_session.h"
#include "dn_syntax.h"
#include "group_lists.h"
#include "layout_check.h"
#include "ldap_holders.h"
#include "opening_diagnosis.h"
#include "print_text.h"
#include "registry_key.h"
#include "schema_check.h"
#include "search_account.h"
#include "settings.h"
#include "text_conversion.h"

#include <wchar.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// What each value is as stored; what it reads as is asked of the plug-in's readers.
struct StoredValue {
    DWORD type = 0;
    DWORD bytes = 0;
    std::vector<BYTE> data; // to compare the two registry views
};

// Value names as the registry compares them: letter case aside.
struct CaselessLess {
    bool operator()(const std::wstring &a, const std::wstring &b) const
    {
        return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                    TRUE) == CSTR_LESS_THAN;
    }
};
using Values = std::map<std::wstring, StoredValue, CaselessLess>;

bool everyLogonRefused = false; // a setting Corvane refuses to work with: the live part is moot
Schema schema = Schema::Rfc2307; // the layout every logon uses, once the offline part has read it

// The settings key as Corvane opens it (this program is 32-bit too: the 32-bit view), or, with
// KEY_WOW64_64KEY, as 64-bit programs see that path.
RegistryKey OpenSettingsView(REGSAM view)
{
    if (!view)
        return OpenQueryKey(kSettingsKeyPath);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKeyPath, 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS)
        return nullptr;
    return RegistryKey(key);
}

// Every value under the settings key, as stored, whatever its size or type: only the end of the
// values ends the listing. False when there is no key.
bool ReadAllValues(Values &values, REGSAM view = 0)
{
    RegistryKey key = OpenSettingsView(view);
    if (!key)
        return false;
    DWORD nameUnits = 0, dataBytes = 0;
    std::vector<WCHAR> name;
    std::vector<BYTE> data;
    LONG status = ERROR_MORE_DATA;
    // A value written between the sizes and the read makes the buffers too small: ask again,
    // a few times at most.
    for (DWORD index = 0, retries = 0; index < 0x100000 && retries < 8;) {
        if (status == ERROR_MORE_DATA) {
            if (RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &nameUnits,
                                 &dataBytes, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            name.assign(nameUnits + 1, 0);
            data.assign(dataBytes, 0);
        }
        DWORD units = static_cast<DWORD>(name.size()), bytes = dataBytes, type = 0;
        status = RegEnumValueW(key.get(), index, name.data(), &units, nullptr, &type, data.data(), &bytes);
        if (status == ERROR_NO_MORE_ITEMS)
            return true;
        if (status == ERROR_MORE_DATA) {
            ++retries;
            continue;
        }
        if (status != ERROR_SUCCESS) {
            const std::string what = "a value could not be read (error " + std::to_string(status) +
                                     "): the values after it were not checked";
            Problem(std::wstring(L"HKLM\\") + kSettingsKeyPath, what.c_str());
            return true;
        }
        StoredValue &v = values[std::wstring(name.data(), units)];
        v.type = type;
        v.bytes = bytes;
        v.data.assign(data.data(), data.data() + bytes);
        ++index;
        retries = 0;
    }
    Problem(std::wstring(L"HKLM\\") + kSettingsKeyPath, "its values could not be listed to their end");
    return true;
}

// A setting's name or the key's, which are ASCII, as narrow text.
std::string Narrow(const std::wstring &name) { return std::string(name.begin(), name.end()); }

// Whether the value name is one of `names`, letter case aside, as the registry compares names.
template <size_t N> bool IsOneOf(const std::wstring &name, const wchar_t *const (&names)[N])
{
    for (const wchar_t *one : names)
        if (_wcsicmp(name.c_str(), one) == 0)
            return true;
    return false;
}

// Only a 32-bit program on 64-bit Windows has a second view of HKLM\SOFTWARE.
bool OnWow64()
{
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

// The same names (in any letter case, as the registry compares them), types and bytes.
bool SameValues(const Values &a, const Values &b)
{
    if (a.size() != b.size())
        return false;
    for (const auto &[name, v] : a) {
        auto other = b.begin();
        while (other != b.end() && _wcsicmp(other->first.c_str(), name.c_str()) != 0)
            ++other;
        if (other == b.end() || other->second.type != v.type || other->second.data != v.data)
            return false;
    }
    return true;
}

// 64-bit regedit, reg without /reg:32 and Group Policy Preferences write the path as 64-bit
// programs see it, which Corvane never reads: the commonest way to a machine that seems set up.
void CheckOtherView(const Values &values)
{
    Values other;
    if (!ReadAllValues(other, KEY_WOW64_64KEY) || other.empty())
        return;
    const std::wstring key = std::wstring(L"HKLM\\") + kSettingsKeyPath;
    if (values.empty())
        Problem(key, ("settings found only in the 64-bit view (" + Narrow(key) +
                      " as 64-bit programs see it), where Corvane never reads: import them with reg import FILE /reg:32")
                         .c_str());
    else if (!SameValues(values, other))
        Warning(key, ("the 64-bit view (" + Narrow(key) +
                      " as 64-bit programs see it) holds other settings, which Corvane never reads: the ones checked "
                      "here are the 32-bit view's")
                         .c_str());
}

const char *TypeName(DWORD type)
{
    switch (type) {
    case REG_SZ: return "REG_SZ";
    case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case REG_MULTI_SZ: return "REG_MULTI_SZ";
    case REG_DWORD: return "REG_DWORD";
    case REG_QWORD: return "REG_QWORD";
    case REG_BINARY: return "REG_BINARY";
    case REG_NONE: return "REG_NONE";
    default: return "a type of its own";
    }
}

// "stored as REG_BINARY, 1 byte"
std::string StoredAs(const StoredValue &v)
{
    return std::string("stored as ") + TypeName(v.type) + ", " + std::to_string(v.bytes) +
           (v.bytes == 1 ? " byte" : " bytes");
}

std::string Quoted(const WCHAR *text)
{
    NarrowText narrow = ToNarrowText(text);
    return narrow ? "\"" + std::string(narrow.get()) + "\"" : "a text that is not exact UTF-16";
}

// A text setting as Corvane reads it (its own reader): what its type and length make of it.
void CheckText(const std::wstring &name, const StoredValue &v)
{
    WideText read = ReadSettingWideText(name.c_str());
    if (!read) {
        if (v.bytes > kSettingTextBytes) {
            const std::string what = "longer than 1,023 characters (" + StoredAs(v) + "): it reads as not set";
            Problem(name, what.c_str());
        } else {
            Problem(name, "empty: it reads as not set");
        }
        return;
    }
    if (v.type == REG_SZ)
        return;
    const std::string readAs = StoredAs(v) + ": it reads as " + Quoted(read.get());
    if (v.type == REG_EXPAND_SZ && !wcschr(read.get(), L'%')) {
        Warning(name, (readAs + " (Corvane expands nothing): store it as REG_SZ").c_str());
    } else if (v.type == REG_EXPAND_SZ) {
        Problem(name, (readAs + ", unexpanded (Corvane expands nothing): store the text itself as REG_SZ").c_str());
    } else if (v.type == REG_MULTI_SZ) {
        Problem(name, (readAs + ", its first string only: store it as REG_SZ").c_str());
    } else {
        Problem(name, ("not stored as text (" + readAs + ", its bytes taken as UTF-16): store it as REG_SZ").c_str());
    }
}

void CheckDn(const std::wstring &name)
{
    WideText read = ReadSettingWideText(name.c_str());
    const char *why = nullptr;
    if (!read || IsDnSyntax(read.get(), why))
        return;
    // Active Directory also binds by a user principal name; no other directory knows one.
    const bool principalName = _wcsicmp(name.c_str(), L"bind_dn") == 0 && IsUserPrincipalName(read.get());
    if (principalName && schema == Schema::Ad)
        return;
    std::string what = std::string("not a DN (RFC 4514): ") + why;
    if (principalName)
        what += "; a user principal name (name@domain) is taken only under schema ad";
    Problem(name, what.c_str());
}

void CheckPort()
{
    WideText read = ReadSettingWideText(L"port");
    if (!read)
        return;
    const WCHAR *p = read.get();
    while (*p == L' ' || *p == L'\t')
        ++p;
    unsigned long number = 0;
    const WCHAR *digits = p;
    while (*p >= L'0' && *p <= L'9' && number <= 65535)
        number = number * 10 + static_cast<unsigned long>(*p++ - L'0');
    if (p == digits || *p || number == 0 || number > 65535)
        Problem(L"port", "not a port number (1 to 65535, digits only)");
}

// A list's name as Corvane forms it: the list name (in any letter case, as the registry
// compares names) and an index without leading zeros.
bool ListIndex(const std::wstring &name, const wchar_t *list, int &index)
{
    const size_t n = wcslen(list);
    if (_wcsnicmp(name.c_str(), list, n) != 0 || name.size() == n || name.size() > n + 4)
        return false;
    const std::wstring digits = name.substr(n);
    if ((digits.size() > 1 && digits[0] == L'0') || digits.find_first_not_of(L"0123456789") != std::wstring::npos)
        return false;
    index = _wtoi(digits.c_str());
    return true;
}

// The list as the logon reads it, through the plug-in's own reader: its end is the first entry
// that reads as none, whatever the stored types.
void CheckList(const Values &values, const wchar_t *list)
{
    std::vector<std::wstring> read;
    for (int index = 0; index < kListEntries; ++index) {
        WideText entry = ReadListEntry(list, index);
        if (!entry)
            break;
        read.emplace_back(entry.get());
    }
    const int end = static_cast<int>(read.size());
    const std::string listName = Narrow(list);
    for (const auto &[name, v] : values) {
        int index;
        if (!ListIndex(name, list, index)) {
            if (_wcsnicmp(name.c_str(), list, wcslen(list)) == 0)
                Problem(name, "not a name Corvane reads (the list name, then 0 to 255 without leading zeros)");
            continue;
        }
        if (index >= kListEntries)
            Problem(name, "never read: a list ends at index 255");
        else if (index > end)
            Problem(name, ("never read: the list ends at its gap, " + listName + std::to_string(end)).c_str());
    }
    for (int index = 1; index < end; ++index)
        for (int earlier = 0; earlier < index; ++earlier)
            if (read[index] == read[earlier]) {
                Problem(list + std::to_wstring(index), ("repeats " + listName + std::to_string(earlier)).c_str());
                break;
            }
}

const StoredValue *Find(const Values &values, const wchar_t *name)
{
    const auto found = values.find(name);
    return found == values.end() ? nullptr : &found->second;
}

// A number setting of Corvane's own, as the plug-in reads it.
void CheckNumbers(const Values &values)
{
    if (const StoredValue *v = Find(values, L"required")) {
        if (v->type != REG_DWORD || v->bytes != 4) {
            const std::string what = "not a REG_DWORD (" + StoredAs(*v) + "): it reads as " +
                                     (ReadSettingFlag(L"required") ? "required (1)" : "not required") +
                                     ": store a REG_DWORD";
            Problem(L"required", what.c_str());
        }
    }
    DWORD seconds = 0;
    const StoredValue *timeout = Find(values, L"timeout");
    if (!ReadSettingNumber(L"timeout", kDefaultTimeoutSeconds, seconds)) {
        Problem(L"timeout", ("not understood (a REG_DWORD of seconds; " + StoredAs(*timeout) +
                             "): every logon is refused").c_str());
        everyLogonRefused = true;
    } else if (seconds > kMaxTimeoutSeconds) {
        Problem(L"timeout", "more than a day (86,400 seconds): every logon is refused");
        everyLogonRefused = true;
    } else if (timeout && seconds == 0) {
        Warning(L"timeout", "0, no time limit at all: a server that stops answering holds every logon for as "
                            "long as it is silent: set the seconds a logon may wait (15 by default)");
    }
}

void CheckOffline(const Values &values)
{
    everyLogonRefused |= !CheckLayoutSettings(schema);
    // A search setting the layout has a usual name for may be left out; Active Directory finds
    // the primary group by RID without groupAttribute. Without port the client's default is
    // taken (389, or 636 for LDAPS), as the samples for 389 Directory Server and AD do.
    const wchar_t *required[] = {L"server", L"base_dn", L"filter", L"user_container", L"user_attribute",
                                 L"groupAttribute"};
    for (const wchar_t *name : required) {
        const bool optional =
            UsualAttribute(schema, name) || (schema == Schema::Ad && wcscmp(name, L"groupAttribute") == 0);
        if (!Find(values, name) && !optional)
            Problem(name, "not set");
    }
    static const wchar_t *const known[] = {L"server", L"port", L"tls", L"base_dn", L"filter", L"user_container",
                                           L"user_attribute", L"groupAttribute", L"bind_dn", L"schema",
                                           L"member_of", L"domain"};
    static const wchar_t *const numbers[] = {L"nesting", L"required", L"timeout"};
    static const wchar_t *const dns[] = {L"base_dn", L"user_container", L"bind_dn"};
    for (const auto &[name, v] : values) {
        if (IsOneOf(name, numbers))
            continue;
        int index;
        const bool listed = ListIndex(name, L"adminGroup", index) || ListIndex(name, L"userGroup", index);
        if (!listed && !IsOneOf(name, known)) {
            // The lists' misspelt names are reported with the lists.
            if (_wcsnicmp(name.c_str(), L"adminGroup", 10) != 0 && _wcsnicmp(name.c_str(), L"userGroup", 9) != 0)
                Warning(name, "not a setting Corvane reads: it is ignored");
            continue;
        }
        CheckText(name, v);
        if (listed || IsOneOf(name, dns))
            CheckDn(name);
    }
    CheckNumbers(values);
    CheckPort();
    Transport transport = Transport::Clear;
    if (!ReadTransport(transport)) {
        Problem(L"tls", "not understood (starttls or ldaps): every logon is refused");
        everyLogonRefused = true;
    } else if (transport == Transport::Clear) {
        Warning(L"tls", "clear text: every password, the users' and the search account's, crosses the network "
                        "unencrypted: set tls (starttls or ldaps)");
    }
    if (Find(values, L"bind_dn") && !IsBindPasswordStored()) {
        Problem(L"bind_dn", "no password stored for it (corvane-admin set-bind-password): every logon is refused");
        everyLogonRefused = true;
    }
    CheckList(values, L"adminGroup");
    CheckList(values, L"userGroup");
}

// Whether the entry `dn` exists on the server: a base search asking for no attribute, within the
// session's limit. A listed group must also be stored as the server spells its DN: Corvane
// compares the DNs that searches return with the lists exactly. False when the server refuses
// searches in clear text or to an anonymous session, which is reported once, against tls or
// bind_dn: nothing more can be asked of it.
bool CheckEntry(DirectorySession &session, const std::wstring &setting, const std::wstring &dn, bool listed)
{
    WCHAR noAttribute[] = L"1.1";
    WCHAR *attributes[] = {noAttribute, nullptr};
    const BaseEntry found = SearchBase(session, dn.c_str(), L"(objectClass=*)", attributes);
    const ULONG code = found.code;
    if (code == LDAP_NO_SUCH_OBJECT) {
        Problem(setting, "no such entry on the server");
    } else if ((code == LDAP_CONFIDENTIALITY_REQUIRED || code == LDAP_STRONG_AUTH_REQUIRED) &&
               !ReadSettingWideText(L"tls")) {
        // A server may take the bind in clear text and refuse everything after it.
        const std::string what = "not set, and the server refused the search of " + Narrow(setting) + " (" +
                                 LdapErrorText(code) + "): this server requires TLS: set tls (starttls or ldaps)";
        Problem(L"tls", what.c_str());
        return false;
    } else if ((code == LDAP_OPERATIONS_ERROR || code == LDAP_INSUFFICIENT_RIGHTS) &&
               !ReadSettingWideText(L"bind_dn")) {
        // Active Directory answers an anonymous search so (operationsError), others with 50.
        const std::string what = "not set, and the server refused the anonymous search of " + Narrow(setting) + " (" +
                                 LdapErrorText(code) +
                                 "): searches need authentication: this server requires a search account: set "
                                 "bind_dn (and corvane-admin set-bind-password)";
        Problem(L"bind_dn", what.c_str());
        return false;
    } else if (code != LDAP_SUCCESS) {
        const std::string what = "the server would not say whether it exists (" + LdapErrorText(code) + ")";
        Problem(setting, what.c_str());
    } else if (listed && found.entry) {
        LdapWideText spelled(ldap_get_dnW(session.get(), found.entry.get()));
        if (spelled && wcscmp(spelled.get(), dn.c_str()) != 0) {
            const std::string what = "the server spells this entry " + Quoted(spelled.get()) +
                                     ": Corvane compares group DNs exactly, so no logon matches it as stored: "
                                     "store exactly " + Quoted(spelled.get());
            Problem(setting, what.c_str());
        }
    }
    return true;
}

// Whether any entry under base_dn holds the attribute the groups are searched by. Asked on a
// session of its own, on a thread of its own (RunWithin), as the schema is: Wine's client can
// wait without end for the rest of a subtree answer over TLS.
struct CarriedFilter {
    std::wstring base, presence; // the search
    Schema schema = Schema::Rfc2307;
    ULONG code = LDAP_NO_RESULTS_RETURNED;
    bool found = false;
};

void SearchCarriedFilter(CarriedFilter &carried)
{
    DirectorySession session = OpenDirectorySession();
    if (!session) {
        carried.code = LDAP_SERVER_DOWN;
        return;
    }
    session.domainScope = carried.schema == Schema::Ad;
    WCHAR noAttribute[] = L"1.1";
    WCHAR *attributes[] = {noAttribute, nullptr};
    const BaseEntry found = SearchFirst(session, carried.base.c_str(), carried.presence.c_str(), attributes);
    carried.code = found.code;
    carried.found = found.entry != nullptr;
}

void CheckGroupsCarryFilter(DWORD limitSeconds)
{
    WideText base = ReadSettingWideText(L"base_dn");
    WideText filter = ReadSettingWideText(L"filter");
    const WCHAR *attribute = filter ? filter.get() : UsualAttribute(schema, L"filter");
    if (!base || !attribute)
        return;
    auto carried = std::make_shared<CarriedFilter>();
    carried->base = base.get();
    carried->presence = L"(" + std::wstring(attribute) + L"=*)";
    carried->schema = schema;
    const std::string name = Quoted(attribute);
    // Its opening and its search, each within the limit.
    if (!RunWithin(limitSeconds ? 2000 * limitSeconds : INFINITE, carried, SearchCarriedFilter)) {
        Warning(L"filter", ("the search for entries under base_dn with a value of " + name + " was not answered "
                            "within the timeout: not checked")
                               .c_str());
    } else if (carried->found) {
        return;
    } else if (carried->code == LDAP_SUCCESS) {
        Problem(L"filter", ("no entry under base_dn holds a value of " + name +
                            ": no group is ever found by it (is it the attribute that lists the members?)")
                               .c_str());
    } else {
        Warning(L"filter", ("the search for entries under base_dn with a value of " + name + " did not succeed (" +
                            LdapErrorText(carried->code) + "): not checked")
                               .c_str());
    }
}

// Every listed server is tried, not only the first that opens: a dead one delays or breaks
// logons even where another answers. True when one of them opened.
bool CheckServers()
{
    ConnectionSettings settings;
    ReadConnectionSettings(settings); // understood: the offline part found nothing that stops it
    const std::vector<ServerTrial> trials = TryEveryServer(settings);
    bool any = false;
    for (const ServerTrial &trial : trials)
        any |= trial.opened;
    for (const ServerTrial &trial : trials) {
        if (trial.opened)
            PrintFormat("  server %s\n", trial.line.c_str());
        else if (any)
            Warning(L"server", (trial.line + "; logons go on to the next server").c_str());
        else
            Problem(trial.setting, trial.line.c_str());
    }
    if (!any)
        PrintLine("  no server completed the session's bind: every logon gets \"Error connecting to server\"");
    return any;
}

void CheckLive()
{
    if (!CheckServers())
        return;
    DirectorySession session = OpenDirectorySession();
    if (!session) {
        Problem(L"server", "a server that took the check's bind did not take the session's: try again, and check "
                           "its load and timeout");
        return;
    }
    session.domainScope = schema == Schema::Ad;
    // What Corvane will read, not what is stored: a value it reads as not set has no entry.
    for (const wchar_t *name : {L"base_dn", L"user_container"})
        if (WideText dn = ReadSettingWideText(name))
            if (!CheckEntry(session, name, dn.get(), false))
                return;
    for (const wchar_t *list : {L"adminGroup", L"userGroup"})
        for (int index = 0; index < kListEntries; ++index) {
            WideText dn = ReadListEntry(list, index);
            if (!dn)
                break; // the list ends here for Corvane too
            CheckEntry(session, list + std::to_wstring(index), dn.get(), true);
        }
    // The schema and the groups' attribute are read on sessions of their own; this one is done.
    const DWORD limitSeconds = session.LimitSeconds();
    session = DirectorySession();
    if (CheckMemberAttribute(limitSeconds, schema))
        CheckGroupsCarryFilter(limitSeconds);
}

} // namespace

int RunCheck()
{
    const bool wow64 = OnWow64();
    PrintFormat("settings read from HKLM\\%ls (the 32-bit view, as Corvane reads them)\n", kSettingsKeyPath);
    if (wow64)
        PrintFormat("  on this 64-bit Windows, the 64-bit regedit shows them as HKLM\\SOFTWARE\\WOW6432Node\\%ls\n",
                    kSettingsKeyPath + wcslen(L"SOFTWARE\\"));
    Values values;
    PrintLine("offline:");
    const bool found = ReadAllValues(values);
    if (wow64)
        CheckOtherView(values);
    if (!found) {
        Problem(std::wstring(L"HKLM\\") + kSettingsKeyPath, "the settings key does not exist");
    } else {
        CheckOffline(values);
        PrintLine("live:");
        if (everyLogonRefused)
            PrintLine("  skipped: with the settings above Corvane opens no session");
        else
            CheckLive();
    }
    const int problems = ProblemCount();
    if (problems)
        PrintFormat("%d problem%s\n", problems, problems == 1 ? "" : "s");
    else
        PrintLine("no problems");
    return problems ? 1 : 0;
}
