// How the directory lays out its users and groups: the `schema` setting and the settings that
// only some layouts read.
#pragma once

#include "text_blocks.h"

class SettingsReader;

enum class Schema {
    Rfc2307,    // groups list members by logon name (memberUid); the primary group by number
    Rfc2307bis, // groups list members by DN, and may list other groups
    Ad,         // Active Directory: the user's tokenGroups, or the primary group by RID and the matching rule in chain
};

// Where Active Directory's memberships come from: the `ad_groups` setting.
enum class AdGroups {
    Token,   // the user entry's tokenGroups: security groups at any depth, those holding the primary group too
    InChain, // the matching rule in chain: distribution groups too, not those that hold the primary group
};

// A setting's text fits this many units with its terminator (settings.h).
constexpr int kLayoutTextUnits = 1025;

// Its texts are held inside it, not in blocks of their own: a logon reads the layout before it
// opens its session, and holds no block of its own past the session's end.
struct DirectoryLayout {
    Schema schema = Schema::Rfc2307;
    DWORD nesting = 3;                     // rfc2307bis: levels followed above the direct groups
    WCHAR memberOf[kLayoutTextUnits] = {}; // rfc2307bis: the user's attribute that lists their groups
    WCHAR domains[kLayoutTextUnits] = {};  // ad: the domain's names, separated by blanks
    AdGroups adGroups = AdGroups::Token;   // ad: how the memberships are found

    const WCHAR *MemberOf() const { return memberOf[0] ? memberOf : nullptr; }
    const WCHAR *Domains() const { return domains[0] ? domains : nullptr; }
};

// The setting's exact text into `units`, or `usual` where it is not set (empty when that is none
// too); false when it is not stored as text or is not exact UTF-16.
bool ReadLayoutText(const SettingsReader &reader, const WCHAR *name, const WCHAR *usual,
                    WCHAR (&units)[kLayoutTextUnits]);

// `ad_groups`: `token` (also when not set) or `in_chain`, letter case aside; false for anything else.
bool ReadAdGroups(const SettingsReader &reader, AdGroups &adGroups);
// `schema`: rfc2307 (also when not set), rfc2307bis or ad, letter case aside; false for anything else.
bool ReadSchema(const SettingsReader &reader, Schema &schema);

// The layout the settings describe; false when `schema`, `nesting`, `member_of`, `domain` or `ad_groups` hold
// something Corvane does not understand: the logon then refuses as if no server answered.
bool ReadDirectoryLayout(const SettingsReader &reader, DirectoryLayout &layout);

// The name a search setting takes when it is missing: the schema's usual attribute, or none
// (rfc2307 has none, and Active Directory finds the primary group by RID, not by an attribute).
const WCHAR *UsualAttribute(Schema schema, const WCHAR *settingName);
