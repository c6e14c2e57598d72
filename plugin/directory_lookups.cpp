#include "directory_lookups.h"

#include "directory_session.h"
#include "search_filter.h"
#include "settings.h"
#include "text_conversion.h"

namespace {

constexpr SIZE_T kMembershipFilterBytes = 2048;
constexpr SIZE_T kUserFilterBytes = 1024;
constexpr SIZE_T kGroupFilterBytes = 1024;

// ManageDsaIT (RFC 3296): referral objects come back as the plain entries they are, not as
// search references. Not critical, so a server without it still answers.
char kManageDsaItOid[] = "2.16.840.1.113730.3.4.2";

// A subtree search, values wanted. What the search leaves in its place is ours, whatever the code.
// A result that still holds search references is dropped whole: Corvane follows no referral, so
// the answer is incomplete, and Wine's ldap_first_entry asserts when a reference comes first.
ULONG SearchSubtree(const char *base, const char *filter, char **attributes, LdapResult &result)
{
    LDAPControlA manageDsaIt = {kManageDsaItOid, {0, nullptr}, FALSE};
    LDAPControlA *serverControls[] = {&manageDsaIt, nullptr};
    LDAPMessage *raw = nullptr;
    const ULONG code = ldap_search_ext_sA(DirectorySession, const_cast<char *>(base), LDAP_SCOPE_SUBTREE,
                                          const_cast<char *>(filter), attributes, 0, serverControls, nullptr,
                                          nullptr, 0, &raw);
    result.reset(raw);
    if (result && ldap_count_references(DirectorySession, result.get()) != 0)
        result.reset();
    return code;
}

// The DN of the result's first entry, or none.
LdapWideText FirstEntryDn(LDAPMessage *result)
{
    LDAPMessage *entry = ldap_first_entry(DirectorySession, result);
    if (!entry)
        return nullptr;
    return LdapWideText(ldap_get_dnW(DirectorySession, entry));
}

// The first value of the entry's first attribute, whatever its name (the user search asked for
// the group attribute alone), in the code page; none when it would not read back exactly.
GlobalText FirstValueOfFirstAttribute(LDAPMessage *entry)
{
    BerCursor cursor;
    BerElement *rawCursor = nullptr;
    LdapText attribute(ldap_first_attributeA(DirectorySession, entry, &rawCursor));
    if (!attribute)
        return nullptr;
    cursor.reset(rawCursor);

    // The bytes as sent: the narrow call would map them to the code page with best fit, and a
    // value cut at a zero byte, or with a letter read as another, names a different group.
    LdapBinaryValues values(ldap_get_values_lenA(DirectorySession, entry, attribute.get()));
    if (!values || !values.get()[0])
        return nullptr;
    const berval *first = values.get()[0];
    return ExactNarrowFromUtf8(first->bv_val, first->bv_len); // then values, name, cursor are released
}

// The user search: the user's DN and the first value of the group attribute in the entry.
LdapWideText FindUserEntry(const char *userName, const char *groupAttribute, GlobalText &groupValue)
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
    LdapWideText userDn(ldap_get_dnW(DirectorySession, entry));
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
