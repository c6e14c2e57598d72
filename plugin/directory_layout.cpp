/*
 * Turns the settings that describe a directory's layout into a DirectoryLayout, and supplies the
 * attribute names a schema usually goes by. ReadDirectoryLayout runs the readers in turn and stops
 * at the first that returns false, so the layout is complete only when it returns true.
 * UsualAttribute stands apart as a lookup in a constant table.
 */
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

} // namespace

bool ReadSchema(const SettingsReader &reader, Schema &schema)
{
    // In the order of the spellings given to ReadChoice, since choice indexes this array: 1 is
    // rfc2307bis in both.
    static const Schema kSchemas[] = {Schema::Rfc2307, Schema::Rfc2307bis, Schema::Ad};
    int choice = -1;
    const bool read = ReadChoice(reader, L"schema", {L"rfc2307", L"rfc2307bis", L"ad"}, choice);
    // A choice still at -1 becomes Rfc2307 here, which also keeps the index inside the array.
    schema = choice < 0 ? Schema::Rfc2307 : kSchemas[choice];
    return read;
}

bool ReadLayoutText(const SettingsReader &reader, const WCHAR *name, const WCHAR *usual,
                    WCHAR (&units)[kLayoutTextUnits])
{
    WideText text;
    if (!reader.ReadExactText(name, text))
        return false;
    const WCHAR *chosen = text ? text.get() : usual;
    // With neither text the result stays empty, which MemberOf() and Domains() turn into null.
    units[0] = 0;
    if (chosen)
        lstrcpynW(units, chosen, kLayoutTextUnits); // a setting holds at most 1023 units
    return true; // the block is released here
}

bool ReadAdGroups(const SettingsReader &reader, AdGroups &adGroups)
{
    int choice = -1;
    const bool read = ReadChoice(reader, L"ad_groups", {L"token", L"in_chain"}, choice);
    // Set even when the read fails, so only the return value tells a default from a refusal.
    adGroups = choice == 1 ? AdGroups::InChain : AdGroups::Token;
    return read;
}

bool ReadDirectoryLayout(const SettingsReader &reader, DirectoryLayout &layout)
{
    if (!ReadSchema(reader, layout.schema))
        return false;
    // Read under every schema, so that a value Corvane cannot understand is never silently
    // ignored by one layout and obeyed by another.
    if (!reader.ReadNumber(L"nesting", 3, layout.nesting))
        return false;
    return ReadLayoutText(reader, L"member_of", nullptr, layout.memberOf) &&
           ReadLayoutText(reader, L"domain", nullptr, layout.domains) && ReadAdGroups(reader, layout.adGroups);
}

const WCHAR *UsualAttribute(Schema schema, const WCHAR *settingName)
{
    for (const UsualName &usual : kUsualNames) {
        // Letter case counts: groupAttribute finds gidNumber under Rfc2307bis, groupattribute
        // finds nothing.
        if (usual.schema == schema && wcscmp(usual.setting, settingName) == 0)
            return usual.attribute;
    }
    return nullptr;
}
