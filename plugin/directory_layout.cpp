#include "directory_layout.h"

#include "settings.h"
#include "text_conversion.h"

#include <wchar.h>

namespace {

struct UsualName {
    Schema schema;
    const WCHAR *setting;
    const WCHAR *attribute;
};

const UsualName kUsualNames[] = {
    {Schema::Rfc2307bis, L"user_attribute", L"uid"},
    {Schema::Rfc2307bis, L"filter", L"member"},
    {Schema::Rfc2307bis, L"groupAttribute", L"gidNumber"},
    {Schema::Ad, L"user_attribute", L"sAMAccountName"},
    {Schema::Ad, L"filter", L"member"},
};

bool ReadSchema(Schema &schema)
{
    schema = Schema::Rfc2307;
    WideText text = ReadSettingWideText(L"schema");
    if (!text)
        return true;
    // Letter case aside, as Windows administrators write such names; nothing else is tolerated.
    if (CompareStringOrdinal(text.get(), -1, L"rfc2307", -1, TRUE) == CSTR_EQUAL)
        schema = Schema::Rfc2307;
    else if (CompareStringOrdinal(text.get(), -1, L"rfc2307bis", -1, TRUE) == CSTR_EQUAL)
        schema = Schema::Rfc2307bis;
    else if (CompareStringOrdinal(text.get(), -1, L"ad", -1, TRUE) == CSTR_EQUAL)
        schema = Schema::Ad;
    else
        return false;
    return true;
}

// The setting's exact text into `units`, empty when it is not set; false when it is not exact.
bool ReadLayoutText(const WCHAR *name, WCHAR (&units)[kLayoutTextUnits])
{
    WideText text;
    if (!ReadExactSettingText(name, text))
        return false;
    units[0] = 0;
    if (text)
        lstrcpynW(units, text.get(), kLayoutTextUnits);
    return true; // the block is released here
}

} // namespace

bool ReadDirectoryLayout(DirectoryLayout &layout)
{
    if (!ReadSchema(layout.schema))
        return false;
    // Read under every schema, so that a value Corvane cannot understand is never silently
    // ignored by one layout and obeyed by another.
    if (!ReadSettingNumber(L"nesting", 3, layout.nesting))
        return false;
    return ReadLayoutText(L"member_of", layout.memberOf) && ReadLayoutText(L"domain", layout.domains);
}

const WCHAR *UsualAttribute(Schema schema, const WCHAR *settingName)
{
    for (const UsualName &usual : kUsualNames) {
        if (usual.schema == schema && wcscmp(usual.setting, settingName) == 0)
            return usual.attribute;
    }
    return nullptr;
}
