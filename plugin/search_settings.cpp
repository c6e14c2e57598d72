#include "search_settings.h"

namespace {

// The setting's exact text into `units`, or the layout's usual name where it is not set.
bool ReadSearchText(const SettingsReader &reader, Schema schema, const WCHAR *name, WCHAR (&units)[kLayoutTextUnits])
{
    return ReadLayoutText(reader, name, UsualAttribute(schema, name), units);
}

} // namespace

bool NamesPrimaryGroupId(const WCHAR *groupAttribute)
{
    return CompareStringOrdinal(groupAttribute, -1, L"primaryGroupID", -1, TRUE) == CSTR_EQUAL;
}

bool ReadSearchSettings(const SettingsReader &reader, const DirectoryLayout &layout, SearchSettings &settings)
{
    const Schema schema = layout.schema;
    if (!ReadSearchText(reader, schema, L"user_container", settings.userContainer) ||
        !ReadSearchText(reader, schema, L"user_attribute", settings.userAttribute) ||
        !ReadSearchText(reader, schema, L"groupAttribute", settings.groupAttribute) ||
        !ReadSearchText(reader, schema, L"base_dn", settings.baseDn) ||
        !ReadSearchText(reader, schema, L"filter", settings.memberAttribute))
        return false;
    // Active Directory's primaryGroupID is a RID, which no group carries as such: it names the
    // primary group as the RID does without groupAttribute.
    if (schema == Schema::Ad && NamesPrimaryGroupId(settings.groupAttribute))
        settings.groupAttribute[0] = 0;
    return true;
}
