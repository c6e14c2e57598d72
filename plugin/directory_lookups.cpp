#include "directory_lookups.h"

#include "domain_sid.h"
#include "logon_observer.h"
#include "nested_groups.h"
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

// The same, where the layout has a usual name for a missing setting.
bool ReadLayoutSetting(DirectorySession &session, const DirectoryLayout &layout, const WCHAR *name, WideText &text)
{
    if (!ReadSearchSetting(session, name, text))
        return false;
    if (!text) {
        if (const WCHAR *usual = UsualAttribute(layout.schema, name))
            text = CopyWideText(usual);
    }
    return true;
}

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

LdapBinaryValues EntryValues(DirectorySession &session, LDAPMessage *entry, const WCHAR *attribute)
{
    return LdapBinaryValues(ldap_get_values_lenW(session.get(), entry, const_cast<WCHAR *>(attribute)));
}

// The values of member_of that are exact UTF-8 DNs, as the user's direct groups.
void ReadMemberOf(DirectorySession &session, LDAPMessage *entry, const WCHAR *memberOf, DnList &groups)
{
    LdapBinaryValues values = EntryValues(session, entry, memberOf);
    if (!values)
        return;
    for (berval **value = values.get(); *value; ++value) {
        WideText dn = WideFromUtf8((*value)->bv_val, (*value)->bv_len);
        if (dn)
            groups.Add(std::move(dn));
    }
}

// The primary group's SID from the entry's objectSid and primaryGroupID; none when either is
// missing or is not what Active Directory sends.
WideText ReadPrimaryGroupSid(DirectorySession &session, LDAPMessage *entry)
{
    LdapBinaryValues sid = EntryValues(session, entry, L"objectSid");
    LdapBinaryValues rid = EntryValues(session, entry, L"primaryGroupID");
    if (!sid || !sid.get()[0] || !rid || !rid.get()[0])
        return nullptr;
    return PrimaryGroupSid(*sid.get()[0], *rid.get()[0]);
}

// What the user search finds besides the entry itself: how the primary group is looked for.
struct PrimaryGroupKey {
    NarrowText groupValue; // the first value of groupAttribute
    WideText groupSid;     // Active Directory without groupAttribute: the primary group's SID
};

// The user search: the user's DN and spelling, and what names the primary group. False when the
// session was closed on the way.
bool FindUserEntry(DirectorySession &session, LogonObserver *trace, const DirectoryLayout &layout,
                   const WCHAR *typedName, const char *typedUtf8, const WCHAR *groupAttribute,
                   UserAndPrimaryGroup &found, PrimaryGroupKey &key)
{
    WideText userContainer, userAttribute;
    if (!ReadSearchSetting(session, L"user_container", userContainer) ||
        !ReadLayoutSetting(session, layout, L"user_attribute", userAttribute))
        return false;
    if (!userAttribute)
        return true;
    const bool bySid = layout.schema == Schema::Ad && !groupAttribute;
    const WCHAR *memberOf = layout.schema == Schema::Rfc2307bis ? layout.MemberOf() : nullptr;
    // The group attribute and the name's own attribute, and what the layout reads of the entry;
    // in rfc2307 without a group attribute the list holds no name, which asks for all attributes.
    WCHAR *attributes[5] = {};
    int n = 0;
    if (groupAttribute)
        attributes[n++] = const_cast<WCHAR *>(groupAttribute);
    attributes[n++] = userAttribute.get();
    if (bySid) {
        attributes[n++] = const_cast<WCHAR *>(L"objectSid");
        attributes[n++] = const_cast<WCHAR *>(L"primaryGroupID");
    }
    if (memberOf)
        attributes[n++] = const_cast<WCHAR *>(memberOf);
    const bool askAll = layout.schema == Schema::Rfc2307 && !groupAttribute;
    WideText filter = FormEqualityFilter(userAttribute.get(), typedUtf8, strlen(typedUtf8), kUserFilterBytes);
    SearchAnswer answer;
    const SearchOutcome outcome = SearchSubtree(session, {LogonStepKind::User}, trace, userContainer.get(),
                                                filter.get(), askAll ? nullptr : attributes, 1, answer);
    if (outcome != SearchOutcome::Found)
        return !ClosesSession(outcome);
    LDAPMessage *entry = answer.entries.At(0); // only the first counts, in the server's order
    LdapWideText userDn = EntryDn(session, entry);
    if (!IsBindableDn(userDn.get()))
        return true;
    NarrowText name = ConfirmedName(session, entry, userAttribute.get(), typedName);
    if (trace)
        trace->UserEntry(userDn.get(), name.get());
    if (!name)
        return true; // found by the directory's matching rules, but not the name typed
    if (groupAttribute) {
        key.groupValue = FirstGroupValue(session, entry, groupAttribute);
        if (trace)
            trace->GroupValue(key.groupValue.get());
    } else if (bySid) {
        key.groupSid = ReadPrimaryGroupSid(session, entry);
        if (trace)
            trace->PrimaryGroupSid(key.groupSid.get());
    } else if (trace) {
        trace->GroupValue(nullptr);
    }
    if (memberOf) {
        ReadMemberOf(session, entry, memberOf, found.memberOf);
        found.memberOfRead = true;
    }
    found.userDn = std::move(userDn);
    found.userName = std::move(name);
    return true;
}

// The groups under base_dn whose `attribute` equals `value` (UTF-8), each offered to the walk;
// nothing unless the answer is complete.
SearchOutcome OfferGroupsWhere(DirectorySession &session, LogonObserver *trace, const WCHAR *baseDn,
                               const WCHAR *attribute, const char *value, GroupWalk &walk, DnList *level)
{
    WideText filter = attribute ? FormEqualityFilter(attribute, value, strlen(value), kMembershipFilterBytes) : nullptr;
    return OfferGroupsFound(session, {LogonStepKind::Memberships}, trace, baseDn, filter.get(), walk, level);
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

UserAndPrimaryGroup FindUserAndPrimaryGroup(DirectorySession &session, const DirectoryLayout &layout,
                                            const WCHAR *typedName, const char *typedUtf8, LogonObserver *trace)
{
    UserAndPrimaryGroup found;
    WideText groupAttribute;
    PrimaryGroupKey key;
    if (!ReadLayoutSetting(session, layout, L"groupAttribute", groupAttribute) ||
        !FindUserEntry(session, trace, layout, typedName, typedUtf8, groupAttribute.get(), found, key)) {
        found.sessionLost = true;
        return found;
    }
    if (!found.userDn || (!key.groupValue && !key.groupSid))
        return found;

    WideText baseDn;
    if (!ReadSearchSetting(session, L"base_dn", baseDn)) {
        found.sessionLost = true;
        return found;
    }
    // The SID is digits and dashes, which Active Directory accepts in a filter as they are.
    NarrowText sidUtf8 = key.groupSid ? ToNarrowText(key.groupSid.get()) : nullptr;
    WideText filter = key.groupValue ? FormEqualityFilter(groupAttribute.get(), key.groupValue.get(),
                                                          strlen(key.groupValue.get()), kGroupFilterBytes)
                      : sidUtf8      ? FormEqualityFilter(L"objectSid", sidUtf8.get(), strlen(sidUtf8.get()),
                                                          kGroupFilterBytes)
                                     : nullptr;
    key = PrimaryGroupKey();
    WCHAR *dnOnly[] = {kNoAttribute, nullptr};
    SearchAnswer answer;
    found.sessionLost = ClosesSession(SearchSubtree(session, {LogonStepKind::PrimaryGroup}, trace, baseDn.get(),
                                                    filter.get(), dnOnly, 1, answer));
    // The code is not consulted: a group found before a size limit struck is still the group. But
    // a referral is no answer of this server's, and an answer that never ended is no answer.
    if (answer.done && !answer.referred && answer.entries.Count() > 0)
        found.primaryGroupDn = EntryDn(session, answer.entries.At(0));
    return found;
}

bool VisitMemberships(DirectorySession &session, const DirectoryLayout &layout, const UserAndPrimaryGroup &found,
                      const char *userName, GroupWalk &walk, LogonObserver *trace)
{
    WideText baseDn, memberAttribute;
    if (!ReadSearchSetting(session, L"base_dn", baseDn) ||
        !ReadLayoutSetting(session, layout, L"filter", memberAttribute))
        return false;
    if (layout.schema == Schema::Rfc2307)
        return !ClosesSession(OfferGroupsWhere(session, trace, baseDn.get(), memberAttribute.get(), userName, walk,
                                               nullptr));
    // Groups that list members by DN: without the user's entry there is nothing to search by.
    NarrowText userDn = found.userDn ? ToNarrowText(found.userDn.get()) : nullptr;
    if (!userDn || !memberAttribute)
        return true;
    if (layout.schema == Schema::Ad) {
        // LDAP_MATCHING_RULE_IN_CHAIN: every group that holds the user at any depth, in one search.
        const size_t length = wcslen(memberAttribute.get());
        static const WCHAR kInChain[] = L":1.2.840.113556.1.4.1941:";
        WideText inChain = AllocWideText(length + ARRAYSIZE(kInChain));
        if (!inChain)
            return true; // nothing asked, nothing found
        wcscpy(inChain.get(), memberAttribute.get());
        wcscat(inChain.get(), kInChain);
        return !ClosesSession(OfferGroupsWhere(session, trace, baseDn.get(), inChain.get(), userDn.get(), walk, nullptr));
    }
    DnList direct;
    if (found.memberOfRead) {
        for (ULONG i = 0; i < found.memberOf.Count() && !walk.Full(); ++i)
            walk.Offer({LogonStepKind::MemberOf}, found.memberOf.At(i), &direct);
    } else if (ClosesSession(OfferGroupsWhere(session, trace, baseDn.get(), memberAttribute.get(), userDn.get(), walk,
                                              &direct))) {
        return false;
    }
    return FollowNestedGroups(session, trace, baseDn.get(), memberAttribute.get(), layout.nesting, std::move(direct),
                              walk);
}
