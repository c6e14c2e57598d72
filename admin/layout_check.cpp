#include "layout_check.h"

#include "check_report.h"
#include "registry_key.h"
#include "settings.h"

#include <string>

namespace {

// Whether the value is there at all, whatever it holds (the registry ignores letter case).
bool IsStored(const WCHAR *name)
{
    RegistryKey key = OpenQueryKey(kSettingsKeyPath);
    return key && RegQueryValueExW(key.get(), name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

// A setting only one schema reads, set under another: harmless, but the administrator meant
// something by it.
void WarnIfIgnored(const WCHAR *name, Schema readBy, Schema schema)
{
    if (schema == readBy || !IsStored(name))
        return;
    const std::string what = std::string("read only under schema ") + SchemaName(readBy) + ": ignored under " +
                             SchemaName(schema);
    Warning(name, what.c_str());
}

} // namespace

bool CheckLayoutSettings(Schema &schema)
{
    // The plug-in's own reading decides; the single readers only say which value is at fault.
    DirectoryLayout layout;
    const bool understood = ReadDirectoryLayout(layout);
    bool faultNamed = false;
    // The schema named, for the other checks, also where another of these values is at fault.
    schema = Schema::Rfc2307;
    if (WideText text = ReadSettingWideText(L"schema")) {
        bool known = false;
        for (Schema s : {Schema::Rfc2307, Schema::Rfc2307bis, Schema::Ad}) {
            const std::string name = SchemaName(s);
            const std::wstring wide(name.begin(), name.end());
            if (CompareStringOrdinal(text.get(), -1, wide.c_str(), -1, TRUE) == CSTR_EQUAL) {
                known = true;
                schema = s;
            }
        }
        if (!known) {
            Problem(L"schema", "not understood (rfc2307, the default, rfc2307bis or ad): every logon is refused");
            faultNamed = true;
        }
    }
    DWORD nesting = 0;
    if (!ReadSettingNumber(L"nesting", 3, nesting)) {
        Problem(L"nesting", "not understood (a REG_DWORD of levels): every logon is refused");
        faultNamed = true;
    }
    for (const WCHAR *name : {L"member_of", L"domain"}) {
        WideText text;
        if (!ReadExactSettingText(name, text)) {
            Problem(name, "not exact UTF-16 text (it holds half of a surrogate pair): every logon is refused");
            faultNamed = true;
        }
    }
    if (!understood) {
        if (!faultNamed) // not expected: the readers above are the plug-in's own
            Problem(L"schema", "schema, nesting, member_of or domain is not understood: every logon is refused");
        return false;
    }
    schema = layout.schema;
    WarnIfIgnored(L"nesting", Schema::Rfc2307bis, schema);
    WarnIfIgnored(L"member_of", Schema::Rfc2307bis, schema);
    WarnIfIgnored(L"domain", Schema::Ad, schema);
    return true;
}
