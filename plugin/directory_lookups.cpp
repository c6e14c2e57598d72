#include "directory_lookups.h"

#include "dn_scope.h"
#include "domain_sid.h"
#include "logon_observer.h"
#include "nested_groups.h"
#include "search_answer.h"
#include "search_filter.h"
#include "search_settings.h"
#include "text_conversion.h"
#include "token_groups.h"

#include <string.h>
#include <wchar.h>

namespace {

constexpr SIZE_T kMembershipFilterBytes = 2048;
constexpr SIZE_T kUserFilterBytes = 1024;
constexpr SIZE_T kGroupFilterBytes = 1024;

// The group searches want DNs alone: "1.1" asks for no attribute at all (RFC 4511, 4.5.1.8).
WCHAR kNoAttribute[] = L"1.1";

// Active Directory's attribute for a name typed as name@suffix.
const WCHAR kPrincipalNameAttribute[] = L"userPrincipalName";

bool IsAsciiLetter(WCHAR c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
bool IsAsciiDigit(WCHAR c) { return c >= L'0' && c <= L'9'; }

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

// The first value of an attribute (the group attribute, a name), by its name: the bytes as sent,
// when they are UTF-8 without a zero byte; a value read lossily would name a different group.
NarrowText FirstExactValue(DirectorySession &session, LDAPMessage *entry, const WCHAR *attribute)
{
    LdapBinaryValues values(ldap_get_values_lenW(session.get(), entry, const_cast<WCHAR *>(attribute)));
    if (!values || !values.get()[0])
        return nullptr;
    const berval *first = values.get()[0];
    return IsExactUtf8(first->bv_val, first->bv_len) ? CopyValue(*first) : nullptr;
}

LdapBinaryValues EntryValues(DirectorySession &session, LDAPMessage *entry, const WCHAR *attribute)
{
    return LdapBinaryValues(ldap_get_values_lenW(session.get(), entry, const_cast<WCHAR *>(attribute)));
}

// The values of member_of that are exact UTF-8 DNs under base_dn, as the user's direct groups:
// a group outside it is one no search of the logon would find, and it grants nothing here either.
void ReadMemberOf(DirectorySession &session, LDAPMessage *entry, const WCHAR *memberOf, const WCHAR *baseDn,
                  DnList &groups)
{
    LdapBinaryValues values = EntryValues(session, entry, memberOf);
    if (!values)
        return;
    for (berval **value = values.get(); *value; ++value) {
        WideText dn = WideFromUtf8((*value)->bv_val, (*value)->bv_len);
        if (dn && IsWithinBase(dn.get(), baseDn))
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

// More entries than a directory holds for one logon name; an answer with more cannot say who
// the user is.
constexpr ULONG kUserEntriesKept = 16;

// The name the user did not type, which askBothNames asks for too; none when it is the same.
const WCHAR *OtherName(const SearchSettings &search, const WCHAR *nameAttribute)
{
    const WCHAR *other = nameAttribute == kPrincipalNameAttribute ? search.UserAttribute() : kPrincipalNameAttribute;
    if (!search.askBothNames || !other || CompareStringOrdinal(other, -1, nameAttribute, -1, TRUE) == CSTR_EQUAL)
        return nullptr;
    return other;
}

// What the user search asks for: the group attribute and the name's own attribute, and what the
// layout reads of the entry. Null (all attributes) in rfc2307 without a group attribute, whose
// list would hold no name.
WCHAR **UserSearchAttributes(const DirectoryLayout &layout, const SearchSettings &search, const WCHAR *nameAttribute,
                             WCHAR *(&attributes)[6])
{
    int n = 0;
    if (search.GroupAttribute())
        attributes[n++] = const_cast<WCHAR *>(search.GroupAttribute());
    attributes[n++] = const_cast<WCHAR *>(nameAttribute);
    if (const WCHAR *other = layout.schema == Schema::Ad ? OtherName(search, nameAttribute) : nullptr)
        attributes[n++] = const_cast<WCHAR *>(other);
    if (layout.schema == Schema::Ad && !search.GroupAttribute()) {
        attributes[n++] = const_cast<WCHAR *>(L"objectSid");
        attributes[n++] = const_cast<WCHAR *>(L"primaryGroupID");
    }
    if (layout.schema == Schema::Rfc2307bis && layout.MemberOf())
        attributes[n++] = const_cast<WCHAR *>(layout.MemberOf());
    attributes[n] = nullptr;
    return layout.schema == Schema::Rfc2307 && !search.GroupAttribute() ? nullptr : attributes;
}

// How many entries of a user search's answer hold the name.
enum class UserMatch { SessionLost, NoOne, One, Several };

// The user search by `nameAttribute` and its confirmation: the one entry of the answer that holds
// the name typed (ConfirmedName), and that value in `name`. None when no entry does, and none
// when more than one does: one entry's password would otherwise win another's groups. An entry
// that holds the name as one of several values is the user only when it is the only such entry.
UserMatch FindUserEntry(DirectorySession &session, const DirectoryLayout &layout, const SearchSettings &search,
                        const WCHAR *nameAttribute, const WCHAR *typedName, LogonObserver *trace,
                        SearchAnswer &answer, LDAPMessage *&user, NarrowText &name)
{
    user = nullptr;
    // UTF-8, exactly: a name that does not convert (a lone surrogate) is searched for by no one.
    NarrowText typedUtf8 = ToNarrowText(typedName);
    if (!typedUtf8)
        return UserMatch::NoOne;
    WCHAR *attributes[6] = {};
    WCHAR **asked = UserSearchAttributes(layout, search, nameAttribute, attributes);
    WideText filter = FormEqualityFilter(nameAttribute, typedUtf8.get(), strlen(typedUtf8.get()), kUserFilterBytes);
    // The memberOf that a server computes is what member_of reads: asked for without the control
    // under which such a server computes none.
    const bool computed = layout.schema == Schema::Rfc2307bis && layout.MemberOf();
    const SearchOutcome outcome =
        (computed ? SearchSubtreeComputed : SearchSubtree)(session, {LogonStepKind::User}, trace,
                                                           search.UserContainer(), filter.get(), asked,
                                                           kUserEntriesKept, answer);
    if (outcome != SearchOutcome::Found)
        return ClosesSession(outcome) ? UserMatch::SessionLost : UserMatch::NoOne;
    ULONG matches = 0;
    for (ULONG i = 0; i < answer.entries.Count(); ++i) {
        LDAPMessage *entry = answer.entries.At(i);
        NarrowText confirmed = ConfirmedName(session, entry, nameAttribute, typedName);
        if (trace) {
            LdapWideText dn = EntryDn(session, entry);
            trace->UserEntry(dn.get(), confirmed.get());
        }
        if (confirmed && ++matches == 1) {
            user = entry;
            name = std::move(confirmed);
        }
    }
    // Entries past those kept may hold the name too: such an answer names no one for certain.
    if (answer.received > answer.entries.Count())
        matches = answer.received;
    if (matches <= 1)
        return matches ? UserMatch::One : UserMatch::NoOne;
    if (trace)
        trace->UserEntriesMatched(matches);
    user = nullptr;
    name.reset();
    return UserMatch::Several;
}

// What the user's entry says of the primary group and of member_of, and its DN and spelling into
// `found`; nothing when its DN is no DN to bind as.
void TakeUserEntry(DirectorySession &session, const DirectoryLayout &layout, const SearchSettings &search,
                   LDAPMessage *entry, const WCHAR *nameAttribute, NarrowText name, LogonObserver *trace,
                   UserAndPrimaryGroup &found, PrimaryGroupKey &key)
{
    LdapWideText userDn = EntryDn(session, entry);
    if (!IsBindableDn(userDn.get()))
        return;
    if (layout.schema == Schema::Ad && search.askBothNames) {
        const WCHAR *other = OtherName(search, nameAttribute);
        NarrowText otherValue = other ? FirstExactValue(session, entry, other) : nullptr;
        WideText otherName = otherValue ? WideFromUtf8(otherValue.get(), strlen(otherValue.get())) : nullptr;
        WideText confirmed = WideFromUtf8(name.get(), strlen(name.get()));
        if (nameAttribute == kPrincipalNameAttribute) {
            found.principalName = std::move(confirmed);
            found.accountName = std::move(otherName);
        } else {
            found.accountName = std::move(confirmed);
            found.principalName = std::move(otherName);
        }
    }
    if (search.GroupAttribute()) {
        key.groupValue = FirstExactValue(session, entry, search.GroupAttribute());
        if (trace)
            trace->GroupValue(key.groupValue.get());
    } else if (layout.schema == Schema::Ad) {
        key.groupSid = ReadPrimaryGroupSid(session, entry);
        if (trace)
            trace->PrimaryGroupSid(key.groupSid.get());
    } else if (trace) {
        trace->GroupValue(nullptr);
    }
    if (layout.schema == Schema::Rfc2307bis && layout.MemberOf()) {
        ReadMemberOf(session, entry, layout.MemberOf(), search.BaseDn(), found.memberOf);
        found.memberOfRead = true;
    }
    found.userDn = std::move(userDn);
    found.userName = std::move(name);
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
                                            const SearchSettings &search, const AccountSearches &names,
                                            LogonObserver *trace)
{
    UserAndPrimaryGroup found;
    PrimaryGroupKey key;
    // A principal name by userPrincipalName first; the account name by user_attribute when that
    // found no one. Several entries are no one, and end the searches.
    const struct {
        const WCHAR *attribute;
        const WCHAR *name;
    } searches[] = {{kPrincipalNameAttribute, names.principalName.get()},
                    {search.UserAttribute(), names.accountName.get()}};
    for (const auto &by : searches) {
        if (!by.attribute || !by.name)
            continue;
        SearchAnswer answer;
        LDAPMessage *user = nullptr;
        NarrowText name;
        const UserMatch match = FindUserEntry(session, layout, search, by.attribute, by.name, trace, answer, user, name);
        if (match == UserMatch::SessionLost) {
            found.sessionLost = true;
            return found;
        }
        if (match == UserMatch::One)
            TakeUserEntry(session, layout, search, user, by.attribute, std::move(name), trace, found, key);
        if (match != UserMatch::NoOne)
            break;
    } // each user search's answer is released here, before the next search
    if (!found.userDn || (!key.groupValue && !key.groupSid))
        return found;
    // The user's token holds the primary group, whose membership no group's member lists.
    if (key.groupSid && layout.adGroups == AdGroups::Token)
        return found;

    // The SID is digits and dashes, which Active Directory accepts in a filter as they are.
    NarrowText sidUtf8 = key.groupSid ? ToNarrowText(key.groupSid.get()) : nullptr;
    WideText filter = key.groupValue ? FormEqualityFilter(search.GroupAttribute(), key.groupValue.get(),
                                                          strlen(key.groupValue.get()), kGroupFilterBytes)
                      : sidUtf8      ? FormEqualityFilter(L"objectSid", sidUtf8.get(), strlen(sidUtf8.get()),
                                                          kGroupFilterBytes)
                                     : nullptr;
    key = PrimaryGroupKey();
    WCHAR *dnOnly[] = {kNoAttribute, nullptr};
    SearchAnswer answer;
    found.sessionLost = ClosesSession(SearchSubtree(session, {LogonStepKind::PrimaryGroup}, trace, search.BaseDn(),
                                                    filter.get(), dnOnly, 1, answer));
    // The code is not consulted: a group found before a size limit struck is still the group. But
    // a referral is no answer of this server's, and an answer that never ended is no answer.
    if (answer.done && !answer.referred && answer.entries.Count() > 0)
        found.primaryGroupDn = EntryDn(session, answer.entries.At(0));
    return found;
}

bool VisitMemberships(DirectorySession &session, const DirectoryLayout &layout, const SearchSettings &search,
                      const UserAndPrimaryGroup &found, const char *userName, GroupWalk &walk, LogonObserver *trace)
{
    const WCHAR *baseDn = search.BaseDn(), *memberAttribute = search.MemberAttribute();
    if (layout.schema == Schema::Rfc2307)
        return !ClosesSession(OfferGroupsWhere(session, trace, baseDn, memberAttribute, userName, walk,
                                               nullptr));
    // Groups that list members by DN: without the user's entry there is nothing to search by.
    NarrowText userDn = found.userDn ? ToNarrowText(found.userDn.get()) : nullptr;
    if (!userDn || !memberAttribute)
        return true;
    if (layout.schema == Schema::Ad && layout.adGroups == AdGroups::Token)
        return VisitTokenGroups(session, trace, found.userDn.get(), baseDn, walk);
    if (layout.schema == Schema::Ad) {
        // LDAP_MATCHING_RULE_IN_CHAIN: every group that holds the user at any depth, in one search.
        const size_t length = wcslen(memberAttribute);
        static const WCHAR kInChain[] = L":1.2.840.113556.1.4.1941:";
        WideText inChain = AllocWideText(length + ARRAYSIZE(kInChain));
        if (!inChain)
            return true; // nothing asked, nothing found
        wcscpy(inChain.get(), memberAttribute);
        wcscat(inChain.get(), kInChain);
        return !ClosesSession(OfferGroupsWhere(session, trace, baseDn, inChain.get(), userDn.get(), walk, nullptr));
    }
    DnList direct;
    if (found.memberOfRead) {
        for (ULONG i = 0; i < found.memberOf.Count() && !walk.Full(); ++i)
            walk.Offer({LogonStepKind::MemberOf}, found.memberOf.At(i), &direct);
    } else if (ClosesSession(OfferGroupsWhere(session, trace, baseDn, memberAttribute, userDn.get(), walk,
                                              &direct))) {
        return false;
    }
    return FollowNestedGroups(session, trace, baseDn, memberAttribute, layout.nesting, std::move(direct),
                              walk);
}
