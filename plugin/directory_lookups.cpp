#include "directory_lookups.h"

#include "logon_observer.h"
#include "search_answer.h"
#include "search_filter.h"
#include "settings.h"
#include "text_conversion.h"

#include <string.h>
#include <wchar.h>

namespace {

constexpr SIZE_T kMembershipFilterBytes = 2048;
constexpr SIZE_T kUserFilterBytes = 1024;
constexpr SIZE_T kGroupFilterBytes = 1024;

// The group searches want DNs alone: "1.1" asks for no attribute at all (RFC 4511, 4.5.1.8).
WCHAR kNoAttribute[] = L"1.1";

bool IsAsciiLetter(WCHAR c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
bool IsAsciiDigit(WCHAR c) { return c >= L'0' && c <= L'9'; }

// A setting a search is made of, read exactly; false when it is there but is not exact UTF-16,
// which the client would send repaired. The session is then closed.
bool ReadSearchSetting(DirectorySession &session, const WCHAR *name, WideText &text)
{
    if (ReadExactSettingText(name, text))
        return true;
    session.Fail();
    return false;
}

// The DN of an entry, as the client decoded it.
LdapWideText EntryDn(DirectorySession &session, LDAPMessage *entry)
{
    return LdapWideText(ldap_get_dnW(session.get(), entry));
}

// A value's bytes as a narrow text of its own, which outlives the value list; none when it would
// not fit the block.
NarrowText CopyValue(const berval &value)
{
    if (value.bv_len >= static_cast<ULONG>(kNarrowTextBlock))
        return nullptr;
    NarrowText copy = AllocNarrowText(kNarrowTextBlock);
    if (!copy)
        return nullptr;
    memcpy(copy.get(), value.bv_val, value.bv_len);
    copy.get()[value.bv_len] = 0;
    return copy;
}

// The value of user_attribute in the entry that equals the name typed: the exact value if there
// is one, else the first that differs only in letter case (Windows' rule for account names).
// None when no value does, or a value is not UTF-8 that reads back exactly.
NarrowText ConfirmedName(DirectorySession &session, LDAPMessage *entry, const WCHAR *userAttribute,
                         const WCHAR *typedName)
{
    LdapBinaryValues values(ldap_get_values_lenW(session.get(), entry, const_cast<WCHAR *>(userAttribute)));
    if (!values)
        return nullptr;
    const berval *chosen = nullptr;
    for (berval **value = values.get(); *value && !chosen; ++value) {
        WideText spelled = WideFromUtf8((*value)->bv_val, (*value)->bv_len);
        if (spelled && wcscmp(spelled.get(), typedName) == 0)
            chosen = *value;
    }
    for (berval **value = values.get(); *value && !chosen; ++value) {
        WideText spelled = WideFromUtf8((*value)->bv_val, (*value)->bv_len);
        if (spelled && CompareStringOrdinal(spelled.get(), -1, typedName, -1, TRUE) == CSTR_EQUAL)
            chosen = *value;
    }
    return chosen ? CopyValue(*chosen) : nullptr; // then the value list is released
}

// The first value of the group attribute, by its name: the bytes as sent, when they are UTF-8
// without a zero byte; a value read lossily would name a different group.
NarrowText FirstGroupValue(DirectorySession &session, LDAPMessage *entry, const WCHAR *groupAttribute)
{
    LdapBinaryValues values(ldap_get_values_lenW(session.get(), entry, const_cast<WCHAR *>(groupAttribute)));
    if (!values || !values.get()[0])
        return nullptr;
    const berval *first = values.get()[0];
    return IsExactUtf8(first->bv_val, first->bv_len) ? CopyValue(*first) : nullptr;
}

// The user search: the user's DN and spelling, and the first value of the group attribute.
void FindUserEntry(DirectorySession &session, const WCHAR *typedName, const char *typedUtf8,
                   const WCHAR *groupAttribute, UserAndPrimaryGroup &found, NarrowText &groupValue)
{
    WideText userContainer, userAttribute;
    if (!ReadSearchSetting(session, L"user_container", userContainer) ||
        !ReadSearchSetting(session, L"user_attribute", userAttribute) ||
        !userAttribute)
        return;
    // The group attribute and the name's own attribute; without a group attribute the list holds
    // no name, which asks for all attributes.
    WCHAR *attributes[3] = {const_cast<WCHAR *>(groupAttribute), userAttribute.get(), nullptr};
    WideText filter = FormEqualityFilter(userAttribute.get(), typedUtf8, strlen(typedUtf8), kUserFilterBytes);
    SearchAnswer answer;
    SearchSubtree(session, "user", userContainer.get(), filter.get(), groupAttribute ? attributes : nullptr, 1,
                  answer);
    if (!answer.Complete() || answer.entries.Count() == 0)
        return;
    LDAPMessage *entry = answer.entries.At(0); // only the first counts, in the server's order
    LdapWideText userDn = EntryDn(session, entry);
    if (!IsBindableDn(userDn.get()))
        return;
    NarrowText name = ConfirmedName(session, entry, userAttribute.get(), typedName);
    if (session.observer)
        session.observer->UserEntry(userDn.get(), name.get());
    if (!name)
        return; // found by the directory's matching rules, but not the name typed
    if (groupAttribute)
        groupValue = FirstGroupValue(session, entry, groupAttribute);
    if (session.observer)
        session.observer->GroupValue(groupValue.get());
    found.userDn = std::move(userDn);
    found.userName = std::move(name);
}

} // namespace

bool IsBindableDn(const WCHAR *dn)
{
    if (!dn || HoldsRepairMark(dn))
        return false;
    const WCHAR *p = dn;
    if (IsAsciiLetter(*p)) {
        while (IsAsciiLetter(*p) || IsAsciiDigit(*p) || *p == L'-')
            ++p;
    } else if (IsAsciiDigit(*p)) {
        while (IsAsciiDigit(*p) || (*p == L'.' && IsAsciiDigit(p[1])))
            ++p;
    } else {
        return false; // empty, blank, or anything else first
    }
    return *p == L'=';
}

UserAndPrimaryGroup FindUserAndPrimaryGroup(DirectorySession &session, const WCHAR *typedName, const char *typedUtf8)
{
    UserAndPrimaryGroup found;
    WideText groupAttribute;
    if (!ReadSearchSetting(session, L"groupAttribute", groupAttribute))
        return found;
    NarrowText groupValue;
    FindUserEntry(session, typedName, typedUtf8, groupAttribute.get(), found, groupValue);
    if (!found.userDn || !groupValue)
        return found;

    WideText baseDn;
    if (!ReadSearchSetting(session, L"base_dn", baseDn))
        return found;
    WideText filter =
        FormEqualityFilter(groupAttribute.get(), groupValue.get(), strlen(groupValue.get()), kGroupFilterBytes);
    groupValue.reset();
    WCHAR *dnOnly[] = {kNoAttribute, nullptr};
    SearchAnswer answer;
    SearchSubtree(session, "primary group", baseDn.get(), filter.get(), dnOnly, 1, answer);
    // The code is not consulted: a group found before a size limit struck is still the group. But
    // a referral is no answer of this server's, and an answer that never ended is no answer.
    if (answer.done && !answer.referred && answer.entries.Count() > 0)
        found.primaryGroupDn = EntryDn(session, answer.entries.At(0));
    return found;
}

void VisitMembershipDns(DirectorySession &session, const char *userName, GroupDnVisitor visit, void *context)
{
    WideText baseDn, memberAttribute;
    if (!ReadSearchSetting(session, L"base_dn", baseDn) || !ReadSearchSetting(session, L"filter", memberAttribute))
        return;
    WideText filter = memberAttribute ? FormEqualityFilter(memberAttribute.get(), userName, strlen(userName),
                                                           kMembershipFilterBytes)
                                      : nullptr;
    WCHAR *dnOnly[] = {kNoAttribute, nullptr};
    SearchAnswer answer;
    SearchSubtree(session, "memberships", baseDn.get(), filter.get(), dnOnly, kKeepEveryEntry, answer);
    if (!answer.Complete())
        return;
    for (ULONG i = 0; i < answer.entries.Count(); ++i) {
        LdapWideText groupDn = EntryDn(session, answer.entries.At(i));
        if (groupDn)
            visit(groupDn.get(), context);
    }
}
