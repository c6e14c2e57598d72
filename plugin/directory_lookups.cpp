#include "directory_lookups.h"

#include "directory_session.h"
#include "search_filter.h"
#include "settings.h"

#include <string.h>

namespace {

constexpr SIZE_T kMembershipFilterBytes = 2048;
constexpr SIZE_T kUserFilterBytes = 1024;
constexpr SIZE_T kGroupFilterBytes = 1024;

// A subtree search, values wanted. What the search leaves in its place is ours, whatever the code.
ULONG SearchSubtree(const char *base, const char *filter, char **attributes, LdapResult &result)
{
    LDAPMessage *raw = nullptr;
    const ULONG code = ldap_search_sA(DirectorySession, const_cast<char *>(base), LDAP_SCOPE_SUBTREE,
                                      const_cast<char *>(filter), attributes, 0, &raw);
    result.reset(raw);
    return code;
}

// The DN of the result's first entry, or none.
LdapText FirstEntryDn(LDAPMessage *result)
{
    LDAPMessage *entry = ldap_first_entry(DirectorySession, result);
    if (!entry)
        return nullptr;
    return LdapText(ldap_get_dnA(DirectorySession, entry));
}

// A copy of the first value of the entry's first attribute, whatever its name: the user search
// asked for the group attribute alone.
GlobalText FirstValueOfFirstAttribute(LDAPMessage *entry)
{
    BerCursor cursor;
    BerElement *rawCursor = nullptr;
    LdapText attribute(ldap_first_attributeA(DirectorySession, entry, &rawCursor));
    if (!attribute)
        return nullptr;
    cursor.reset(rawCursor);

    LdapValues values(ldap_get_valuesA(DirectorySession, entry, attribute.get()));
    if (!values || !values.get()[0])
        return nullptr;
    const char *first = values.get()[0];
    const SIZE_T bytes = strlen(first) + 1;
    GlobalText copy = AllocGlobalText(bytes);
    if (copy)
        memcpy(copy.get(), first, bytes);
    return copy; // values, attribute name, then cursor are released, in that order
}

// The user search: the user's DN and the first value of the group attribute in the entry.
LdapText FindUserEntry(const char *userName, const char *groupAttribute, GlobalText &groupValue)
{
    GlobalText userAttribute = ReadSettingText(L"user_attribute");
    GlobalText userContainer = ReadSettingText(L"user_container");
    if (!userAttribute)
        return nullptr;
    GlobalText filter = FormEqualityFilter(userAttribute.get(), userName, kUserFilterBytes);
    if (!filter)
        return nullptr;

    // Without a group attribute the list holds no name, which asks for all attributes.
    char *attributes[2] = {const_cast<char *>(groupAttribute), nullptr};
    LdapResult result;
    if (SearchSubtree(userContainer.get(), filter.get(), attributes, result) != LDAP_SUCCESS || !result)
        return nullptr;
    // Only the first entry counts, in the server's order.
    LDAPMessage *entry = ldap_first_entry(DirectorySession, result.get());
    if (!entry)
        return nullptr;
    LdapText userDn(ldap_get_dnA(DirectorySession, entry));
    if (userDn && groupAttribute)
        groupValue = FirstValueOfFirstAttribute(entry);
    return userDn;
}

} // namespace

LdapResult SearchMemberships(const char *userName)
{
    GlobalText baseDn = ReadSettingText(L"base_dn");
    GlobalText memberAttribute = ReadSettingText(L"filter");
    if (!memberAttribute)
        return nullptr;
    GlobalText filter = FormEqualityFilter(memberAttribute.get(), userName, kMembershipFilterBytes);
    if (!filter)
        return nullptr;
    LdapResult result;
    // Entries that came back with an error (an exceeded size limit) are not a membership list.
    if (SearchSubtree(baseDn.get(), filter.get(), nullptr, result) != LDAP_SUCCESS)
        return nullptr;
    return result;
}

PrimaryGroupFinding FindPrimaryGroup(const char *userName)
{
    PrimaryGroupFinding finding;
    GlobalText groupAttribute = ReadSettingText(L"groupAttribute");
    GlobalText groupValue;
    finding.userDn = FindUserEntry(userName, groupAttribute.get(), groupValue);
    if (!finding.userDn || !groupValue)
        return finding;

    GlobalText baseDn = ReadSettingText(L"base_dn");
    GlobalText filter = FormEqualityFilter(groupAttribute.get(), groupValue.get(), kGroupFilterBytes);
    groupValue.reset();
    if (!filter)
        return finding;
    LdapResult result;
    // The code is not consulted: a group found before a size limit struck is still the group.
    SearchSubtree(baseDn.get(), filter.get(), nullptr, result);
    if (result)
        finding.primaryGroupDn = FirstEntryDn(result.get());
    return finding;
}
