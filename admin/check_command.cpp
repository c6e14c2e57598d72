#include "check_command.h"

#include "check_report.h"
#include "directory_layout.h"
#include "directory_session.h"
#include "dn_syntax.h"
#include "group_lists.h"
#include "layout_check.h"
#include "ldap_holders.h"
#include "opening_diagnosis.h"
#include "registry_key.h"
#include "schema_check.h"
#include "search_account.h"
#include "settings.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <map>
#include <string>
#include <vector>

namespace {

constexpr DWORD kReadableBytes = 2048; // what Corvane reads of a text value

struct StoredValue {
    DWORD type = 0;
    DWORD bytes = 0;
    std::wstring text; // for text types: up to the first zero unit
    DWORD number = 0;  // for a REG_DWORD
    std::vector<BYTE> data; // as stored, to compare the two registry views
};
using Values = std::map<std::wstring, StoredValue>;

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

// Every value under the settings key, as stored; false when there is no key.
bool ReadAllValues(Values &values, REGSAM view = 0)
{
    RegistryKey key = OpenSettingsView(view);
    if (!key)
        return false;
    for (DWORD index = 0; index < 4096; ++index) {
        WCHAR name[256];
        static BYTE data[65536];
        DWORD nameUnits = 256, bytes = sizeof data, type = 0;
        if (RegEnumValueW(key.get(), index, name, &nameUnits, nullptr, &type, data, &bytes) != ERROR_SUCCESS)
            break;
        StoredValue &v = values[name];
        v.type = type;
        v.bytes = bytes;
        const WCHAR *units = reinterpret_cast<const WCHAR *>(data);
        v.text.assign(units, wcsnlen(units, bytes / sizeof(WCHAR)));
        if (bytes >= sizeof v.number)
            memcpy(&v.number, data, sizeof v.number);
        v.data.assign(data, data + bytes);
    }
    return true;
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
        Problem(key, "settings found only in the 64-bit view (HKLM\\SOFTWARE\\Velmo\\Corvane as 64-bit programs "
                     "see it), where Corvane never reads: import them with reg import FILE /reg:32");
    else if (!SameValues(values, other))
        Warning(key, "the 64-bit view (HKLM\\SOFTWARE\\Velmo\\Corvane as 64-bit programs see it) holds other "
                     "settings, which Corvane never reads: the ones checked here are the 32-bit view's");
}

// A text setting's type, length and emptiness, as Corvane will read it.
void CheckText(const std::wstring &name, const StoredValue &v)
{
    if (v.type == REG_EXPAND_SZ)
        Problem(name, "stored as REG_EXPAND_SZ: Corvane does not expand it, store it as REG_SZ");
    else if (v.type == REG_MULTI_SZ)
        Problem(name, "stored as REG_MULTI_SZ: only its first string is read, store it as REG_SZ");
    else if (v.type != REG_SZ)
        Problem(name, "not stored as text (REG_SZ): its bytes would be read as UTF-16 text");
    if (v.bytes > kReadableBytes)
        Problem(name, "longer than 1,023 characters: it reads as not set");
    else if (v.text.empty())
        Problem(name, "empty: it reads as not set");
}

void CheckDn(const std::wstring &name, const StoredValue &v)
{
    const char *why = nullptr;
    if (v.text.empty() || IsDnSyntax(v.text.c_str(), why))
        return;
    // Active Directory also binds by a user principal name; no other directory knows one.
    const bool principalName = name == L"bind_dn" && IsUserPrincipalName(v.text.c_str());
    if (principalName && schema == Schema::Ad)
        return;
    std::string what = std::string("not a DN (RFC 4514): ") + why;
    if (principalName)
        what += "; a user principal name (name@domain) is taken only under schema ad";
    Problem(name, what.c_str());
}

void CheckPort(const StoredValue &v)
{
    const WCHAR *p = v.text.c_str();
    while (*p == L' ' || *p == L'\t')
        ++p;
    unsigned long number = 0;
    const WCHAR *digits = p;
    while (*p >= L'0' && *p <= L'9' && number <= 65535)
        number = number * 10 + static_cast<unsigned long>(*p++ - L'0');
    if (p == digits || *p || number == 0 || number > 65535)
        Problem(L"port", "not a port number (1 to 65535, digits only)");
}

// A list's name as Corvane forms it: the list name and an index without leading zeros.
bool ListIndex(const std::wstring &name, const wchar_t *list, int &index)
{
    const size_t n = wcslen(list);
    if (name.compare(0, n, list) != 0 || name.size() == n || name.size() > n + 4)
        return false;
    const std::wstring digits = name.substr(n);
    if ((digits.size() > 1 && digits[0] == L'0') || digits.find_first_not_of(L"0123456789") != std::wstring::npos)
        return false;
    index = _wtoi(digits.c_str());
    return true;
}

void CheckList(const Values &values, const wchar_t *list)
{
    std::map<int, std::wstring> entries;
    for (const auto &[name, v] : values) {
        int index;
        if (ListIndex(name, list, index))
            entries[index] = v.bytes > kReadableBytes || v.type != REG_SZ ? std::wstring() : v.text;
        else if (name.compare(0, wcslen(list), list) == 0)
            Problem(name, "not a name Corvane reads (the list name, then 0 to 255 without leading zeros)");
    }
    int gap = 0;
    while (gap < kListEntries && entries.count(gap) && !entries[gap].empty())
        ++gap;
    std::map<std::wstring, int> seen;
    for (const auto &[index, text] : entries) {
        const std::wstring name = list + std::to_wstring(index);
        if (index >= kListEntries)
            Problem(name, "never read: a list ends at index 255");
        else if (index > gap) {
            const std::string what = "never read: the list ends at its gap, " + std::string(list, list + wcslen(list)) +
                                     std::to_string(gap);
            Problem(name, what.c_str());
        } else if (!text.empty() && seen.count(text)) {
            const std::string what = "repeats " + std::string(list, list + wcslen(list)) + std::to_string(seen[text]);
            Problem(name, what.c_str());
        }
        if (!text.empty() && !seen.count(text))
            seen[text] = index;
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
        if (!values.count(name) && !optional)
            Problem(name, "not set");
    }
    const wchar_t *dns[] = {L"base_dn", L"user_container", L"bind_dn"};
    for (const auto &[name, v] : values) {
        if (name == L"nesting")
            continue; // a number, checked with the layout
        if (name == L"required" || name == L"timeout") {
            if (v.type != REG_DWORD || v.bytes != 4)
            {
                Problem(name, name == L"timeout" ? "not understood (a REG_DWORD of seconds): every logon is refused"
                                                 : "not a REG_DWORD: it reads as not required");
                everyLogonRefused |= name == L"timeout";
            } else if (name == L"timeout" && v.number > kMaxTimeoutSeconds) {
                Problem(name, "more than a day (86,400 seconds): every logon is refused");
                everyLogonRefused = true;
            }
            continue;
        }
        CheckText(name, v);
        int index;
        bool isDn = ListIndex(name, L"adminGroup", index) || ListIndex(name, L"userGroup", index);
        for (const wchar_t *dn : dns)
            isDn |= name == dn;
        if (isDn && v.bytes <= kReadableBytes) // a value too long reads as not set: no DN to check
            CheckDn(name, v);
    }
    if (values.count(L"port"))
        CheckPort(values.at(L"port"));
    if (values.count(L"tls")) {
        const std::wstring &tls = values.at(L"tls").text;
        if (_wcsicmp(tls.c_str(), L"starttls") != 0 && _wcsicmp(tls.c_str(), L"ldaps") != 0)
        {
            Problem(L"tls", "not understood (starttls or ldaps): every logon is refused");
            everyLogonRefused = true;
        }
    }
    if (values.count(L"bind_dn") && !IsBindPasswordStored()) {
        Problem(L"bind_dn", "no password stored for it (corvane-admin set-bind-password): every logon is refused");
        everyLogonRefused = true;
    }
    CheckList(values, L"adminGroup");
    CheckList(values, L"userGroup");
}

// A setting's name, which is ASCII, as narrow text.
std::string Narrow(const std::wstring &name) { return std::string(name.begin(), name.end()); }

// Whether the entry `dn` exists on the server: a base search asking for no attribute. False when
// the server refuses searches in clear text or to an anonymous session, which is reported once,
// against tls or bind_dn: nothing more can be asked of it.
bool CheckExists(LDAP *session, const std::wstring &setting, const std::wstring &dn)
{
    LDAPMessage *raw = nullptr;
    WCHAR noAttribute[] = L"1.1", objectClass[] = L"(objectClass=*)";
    WCHAR *attributes[] = {noAttribute, nullptr};
    l_timeval limit{15, 0};
    const ULONG code = ldap_search_ext_sW(session, const_cast<WCHAR *>(dn.c_str()), LDAP_SCOPE_BASE, objectClass,
                                          attributes, 0, nullptr, nullptr, &limit, 0, &raw);
    LdapResult result(raw);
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
                                 "): this server requires a search account: set bind_dn (and corvane-admin "
                                 "set-bind-password)";
        Problem(L"bind_dn", what.c_str());
        return false;
    } else if (code != LDAP_SUCCESS) {
        const std::string what = "the server would not say whether it exists (" + LdapErrorText(code) + ")";
        Problem(setting, what.c_str());
    }
    return true;
}

void CheckLive()
{
    DirectorySession session = OpenDirectorySession();
    if (!session) {
        DiagnoseOpening();
        return;
    }
    puts("  a server answered and the session is open");
    // What Corvane will read, not what is stored: a value it reads as not set has no entry.
    for (const wchar_t *name : {L"base_dn", L"user_container"})
        if (WideText dn = ReadSettingWideText(name))
            if (!CheckExists(session.get(), name, dn.get()))
                return;
    for (const wchar_t *list : {L"adminGroup", L"userGroup"})
        for (int index = 0; index < kListEntries; ++index) {
            const std::wstring name = list + std::to_wstring(index);
            WideText dn = ReadSettingWideText(name.c_str());
            if (!dn)
                break; // the list ends here for Corvane too
            CheckExists(session.get(), name, dn.get());
        }
    // The schema is read on a session of its own; this one is done.
    const DWORD limitSeconds = session.LimitSeconds();
    session = DirectorySession();
    CheckMemberAttribute(limitSeconds, schema);
}

} // namespace

int RunCheck()
{
    const bool wow64 = OnWow64();
    printf("settings read from HKLM\\%ls (the 32-bit view, as Corvane reads them)\n", kSettingsKeyPath);
    if (wow64)
        puts("  on this 64-bit Windows, the 64-bit regedit shows them as HKLM\\SOFTWARE\\WOW6432Node\\Velmo\\Corvane");
    Values values;
    puts("offline:");
    const bool found = ReadAllValues(values);
    if (wow64)
        CheckOtherView(values);
    if (!found) {
        Problem(std::wstring(L"HKLM\\") + kSettingsKeyPath, "the settings key does not exist");
    } else {
        CheckOffline(values);
        puts("live:");
        if (everyLogonRefused)
            puts("  skipped: with the settings above Corvane opens no session");
        else
            CheckLive();
    }
    const int problems = ProblemCount();
    if (problems)
        printf("%d problem%s\n", problems, problems == 1 ? "" : "s");
    else
        puts("no problems");
    return problems ? 1 : 0;
}
