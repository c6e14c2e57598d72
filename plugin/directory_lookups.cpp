#include "directory_lookups.h"

#include "logon_observer.h"
#include "search_filter.h"
#include "settings.h"
#include "text_conversion.h"

namespace {

constexpr SIZE_T kMembershipFilterBytes = 2048;
constexpr SIZE_T kUserFilterBytes = 1024;
constexpr SIZE_T kGroupFilterBytes = 1024;

// What SearchEquality answers when it made no search: the client's own "no results" code.
constexpr ULONG kNoSearchMade = LDAP_NO_RESULTS_RETURNED;

// The group searches want DNs alone: "1.1" asks for no attribute at all (RFC 4511, 4.5.1.8).
char kNoAttribute[] = "1.1";

// ManageDsaIT (RFC 3296): referral objects come back as the plain entries they are, not as
// search references. Not critical, so a server without it still answers.
char kManageDsaItOid[] = "2.16.840.1.113730.3.4.2";

// The shape of all three searches: a subtree search from `base` with the equality filter
// (attribute=escaped value), values wanted. Without an attribute, or when the filter would not
// fit `filterCapacity`, no search is made. What the search leaves in its place is ours, whatever
// the code; a result that still holds search references is dropped whole: Corvane follows no
// referral, so the answer is incomplete, and Wine's ldap_first_entry asserts on a leading one.
ULONG SearchEquality(DirectorySession &session, const char *what, const char *base, const char *attribute,
                     const char *value, SIZE_T filterCapacity, char **attributes, LdapResult &result)
{
    result.reset();
    if (!session) // closed when an earlier request ran out of time
        return kNoSearchMade;
    NarrowText filter = FormEqualityFilter(attribute, value, filterCapacity);
    if (!filter)
        return kNoSearchMade;
    LDAPControlA manageDsaIt = {kManageDsaItOid, {0, nullptr}, FALSE};
    LDAPControlA *serverControls[] = {&manageDsaIt, nullptr};
    LDAPMessage *raw = nullptr;
    const ULONG code = ldap_search_ext_sA(session.get(), const_cast<char *>(base), LDAP_SCOPE_SUBTREE, filter.get(),
                                          attributes, 0, serverControls, nullptr, session.Limit(), 0, &raw);
    result.reset(raw);
    if (session.observer)
        session.observer->Searched(what, base, filter.get(), attributes, code);
    if (code == LDAP_TIMEOUT) {
        // The client abandoned the search; what came back so far is no answer.
        result.reset();
        session.CloseAfterTimeout();
        return code;
    }
    if (result && ldap_count_references(session.get(), result.get()) != 0)
        result.reset();
    return code;
}

// The DN of the result's first entry, or none. Only the first counts, in the server's order.
LdapWideText FirstEntryDn(LDAP *session, LDAPMessage *result)
{
    LDAPMessage *entry = ldap_first_entry(session, result);
    if (!entry)
        return nullptr;
    return LdapWideText(ldap_get_dnW(session, entry));
}

// The first value of the entry's first attribute, whatever its name (the user search asked for
// the group attribute alone), in the code page; none when it would not read back exactly.
NarrowText FirstValueOfFirstAttribute(LDAP *session, LDAPMessage *entry)
{
    BerCursor cursor;
    BerElement *rawCursor = nullptr;
    LdapText attribute(ldap_first_attributeA(session, entry, &rawCursor));
    if (!attribute)
        return nullptr;
    cursor.reset(rawCursor);

    // The bytes as sent: the narrow call would map them to the code page with best fit, and a
    // value cut at a zero byte, or with a letter read as another, names a different group.
    LdapBinaryValues values(ldap_get_values_lenA(session, entry, attribute.get()));
    if (!values || !values.get()[0])
        return nullptr;
    const berval *first = values.get()[0];
    return ExactNarrowFromUtf8(first->bv_val, first->bv_len); // then values, name, cursor are released
}

// The user search: the user's DN and the first value of the group attribute in the entry.
LdapWideText FindUserEntry(DirectorySession &session, const char *userName, const char *groupAttribute, NarrowText &groupValue)
{
    NarrowText userAttribute = ReadSettingText(L"user_attribute");
    NarrowText userContainer = ReadSettingText(L"user_container");
    // Without a group attribute the list holds no name, which asks for all attributes.
    char *attributes[2] = {const_cast<char *>(groupAttribute), nullptr};
    LdapResult result;
    if (SearchEquality(session, "user", userContainer.get(), userAttribute.get(), userName, kUserFilterBytes,
                       attributes, result) != LDAP_SUCCESS ||
        !result)
        return nullptr;
    LDAPMessage *entry = ldap_first_entry(session.get(), result.get());
    if (!entry)
        return nullptr;
    LdapWideText userDn(ldap_get_dnW(session.get(), entry));
    if (userDn && groupAttribute)
        groupValue = FirstValueOfFirstAttribute(session.get(), entry);
    if (userDn && session.observer) {
        session.observer->UserEntry(userDn.get());
        session.observer->GroupValue(groupValue.get());
    }
    return userDn;
}

// The membership search, or none: entries that came back with an error (an exceeded size limit)
// are not a membership list.
LdapResult SearchMemberships(DirectorySession &session, const char *userName)
{
    NarrowText baseDn = ReadSettingText(L"base_dn");
    NarrowText memberAttribute = ReadSettingText(L"filter");
    LdapResult result;
    char *dnOnly[] = {kNoAttribute, nullptr};
    if (SearchEquality(session, "memberships", baseDn.get(), memberAttribute.get(), userName,
                       kMembershipFilterBytes, dnOnly, result) != LDAP_SUCCESS)
        return nullptr;
    return result;
}

} // namespace

UserAndPrimaryGroup FindUserAndPrimaryGroup(DirectorySession &session, const char *userName)
{
    UserAndPrimaryGroup found;
    NarrowText groupAttribute = ReadSettingText(L"groupAttribute");
    NarrowText groupValue;
    found.userDn = FindUserEntry(session, userName, groupAttribute.get(), groupValue);
    if (!found.userDn || !groupValue)
        return found;

    NarrowText baseDn = ReadSettingText(L"base_dn");
    LdapResult result;
    // The code is not consulted: a group found before a size limit struck is still the group.
    char *dnOnly[] = {kNoAttribute, nullptr};
    SearchEquality(session, "primary group", baseDn.get(), groupAttribute.get(), groupValue.get(), kGroupFilterBytes,
                   dnOnly, result);
    groupValue.reset();
    if (result)
        found.primaryGroupDn = FirstEntryDn(session.get(), result.get());
    return found;
}

void VisitMembershipDns(DirectorySession &session, const char *userName, GroupDnVisitor visit, void *context)
{
    LdapResult memberships = SearchMemberships(session, userName);
    if (!memberships)
        return;
    for (LDAPMessage *entry = ldap_first_entry(session.get(), memberships.get()); entry;
         entry = ldap_next_entry(session.get(), entry)) {
        LdapWideText groupDn(ldap_get_dnW(session.get(), entry));
        if (groupDn)
            visit(groupDn.get(), context);
    }
}
