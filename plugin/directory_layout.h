// How the directory lays out its users and groups: the `schema` setting and the settings that
// only some layouts read.
#pragma once

#include "text_blocks.h"

enum class Schema {
    Rfc2307,    // groups list members by logon name (memberUid); the primary group by number
    Rfc2307bis, // groups list members by DN, and may list other groups
    Ad,         // Active Directory: the primary group by RID, nesting by the matching rule in chain
};

struct DirectoryLayout {
    Schema schema = Schema::Rfc2307;
    DWORD nesting = 3;   // rfc2307bis: levels followed above the direct groups
    WideText memberOf;   // rfc2307bis: the user's attribute that lists their groups, or none
    WideText domains;    // ad: the domain's names, separated by blanks, or none
};

// The layout the settings describe; false when `schema`, `nesting`, `member_of` or `domain` hold
// something Corvane does not understand: the logon then refuses as if no server answered.
bool ReadDirectoryLayout(DirectoryLayout &layout);

// The name a search setting takes when it is missing: the schema's usual attribute, or none
// (rfc2307 has none, and Active Directory finds the primary group by RID, not by an attribute).
const WCHAR *UsualAttribute(Schema schema, const WCHAR *settingName);
