// The settings the searches are made of, read once per logon, before its session opens, so that a
// setting Corvane cannot send as it is stored stops the logon before anything is asked.
#pragma once

#include "directory_layout.h"
#include "settings.h"

struct SearchSettings {
    WCHAR userContainer[kLayoutTextUnits] = {};  // where the user's entry is searched
    WCHAR userAttribute[kLayoutTextUnits] = {};  // the attribute that holds the logon name
    WCHAR groupAttribute[kLayoutTextUnits] = {}; // what names the primary group
    WCHAR baseDn[kLayoutTextUnits] = {};         // where the groups are searched
    WCHAR memberAttribute[kLayoutTextUnits] = {}; // `filter`: the groups' attribute that lists members
    // Active Directory with the offline cache on: the user search also asks for the name the user
    // did not type (userPrincipalName or user_attribute), so that either finds the cached entry.
    bool askBothNames = false;

    // Each text, or none where it is not set (and the layout has no usual name for it).
    static const WCHAR *OrNone(const WCHAR *text) { return text[0] ? text : nullptr; }
    const WCHAR *UserContainer() const { return OrNone(userContainer); }
    const WCHAR *UserAttribute() const { return OrNone(userAttribute); }
    const WCHAR *GroupAttribute() const { return OrNone(groupAttribute); }
    const WCHAR *BaseDn() const { return OrNone(baseDn); }
    const WCHAR *MemberAttribute() const { return OrNone(memberAttribute); }
};

// user_container, user_attribute, groupAttribute, base_dn and filter, exactly as stored; a missing
// user_attribute, filter or groupAttribute stands for the layout's usual name. Under Active
// Directory a groupAttribute of primaryGroupID (any letter case) is taken as not set: the primary
// group by RID. False when one of them is not stored as text or is not exact UTF-16, which the
// client would send repaired.
bool ReadSearchSettings(const SettingsReader &reader, const DirectoryLayout &layout, SearchSettings &settings);

// True for primaryGroupID in any letter case.
bool NamesPrimaryGroupId(const WCHAR *groupAttribute);
