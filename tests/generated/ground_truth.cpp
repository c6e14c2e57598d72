#include "ground_truth.h"

#include <algorithm>

namespace {

// The filters' capacities in bytes, with the terminator: "(uid=...)" and "(memberUid=...)".
constexpr size_t kUserFilterFits = 1024 - 7;
constexpr size_t kMembershipFilterFits = 2048 - 13;
// A typed name goes to the directory as UTF-8 of at most this many bytes, or not at all.
constexpr size_t kTypedNameBytes = 1023;

bool Listed(const std::vector<Entry> &list, const std::wstring &dn)
{
    // A DN that holds U+FFFD may be another group's, repaired: no list holds it.
    if (HoldsRepairMark(dn))
        return false;
    // A REG_MULTI_SZ reads as its first string, any bytes as UTF-16 units: the entry's text.
    for (const Entry &e : list) {
        if (!ReadsAsText(e))
            return false;
        if (e.text == dn)
            return true;
    }
    return false;
}

// memberUid holds ASCII only: a name beyond it matches no value.
bool Lists(const Group &g, const std::wstring &name)
{
    return IsAscii(name) && std::any_of(g.members.begin(), g.members.end(), [&](const std::wstring &m) {
               return MemberUidMatchForm(m) == MemberUidMatchForm(name);
           });
}

// Whether the user search finds the entry: slapd's own matching of uid.
bool Answers(const User &u, const std::wstring &name)
{
    const std::wstring form = UidMatchForm(name);
    return std::any_of(u.uids.begin(), u.uids.end(), [&](const std::wstring &uid) { return UidMatchForm(uid) == form; });
}

// Windows' rule for account names: equal unit by unit once both are in capitals.
bool SameIgnoringCase(const std::wstring &a, const std::wstring &b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) { return Upper(x) == Upper(y); });
}

// The uid value of the entry that is the name typed: an exact one first, else the first that
// differs only in letter case; none when the server found the entry by a looser rule.
const std::wstring *Confirmed(const User &u, const std::wstring &name)
{
    for (const std::wstring &uid : u.uids)
        if (uid == name)
            return &uid;
    for (const std::wstring &uid : u.uids)
        if (SameIgnoringCase(uid, name))
            return &uid;
    return nullptr;
}

// The first entry the user search returns, if the search answers completely.
const User *FirstAnswering(const World &world, const std::wstring &name)
{
    const User *first = nullptr;
    int answering = 0;
    for (const User &u : world.users)
        if (Answers(u, name) && answering++ == 0)
            first = &u;
    return answering > world.sizeLimit ? nullptr : first;
}

} // namespace

Concerned EntriesConcerned(const World &world, const std::wstring &name)
{
    Concerned c;
    if (!IsExactUtf16(name))
        return c;
    for (const User &u : world.users)
        if (Answers(u, name))
            c.users.push_back(&u);
    const User *first = FirstAnswering(world, name);
    const std::wstring *spelled = first ? Confirmed(*first, name) : nullptr;
    for (const Group &g : world.groups)
        if (Lists(g, name) || (spelled && Lists(g, *spelled)) ||
            std::any_of(c.users.begin(), c.users.end(), [&](const User *u) { return u->gid == g.gid; }))
            c.groups.push_back(&g);
    return c;
}

Expected Expect(const World &world, const Settings &s, const std::wstring &name, const std::wstring &password)
{
    Expected e{0, false, 1};
    // A name that is not UTF-16 exactly, or too long in UTF-8, asks the directory nothing.
    if (!IsExactUtf16(name) || Utf8(name).size() > kTypedNameBytes)
        return e;

    // The user search: its first entry, unless more than the size limit answer. The entry is the
    // user's only when its DN is one to bind as and one of its uids is the name typed.
    const bool userSearch = EscapedLength(name) <= kUserFilterFits;
    const User *first = userSearch ? FirstAnswering(world, name) : nullptr;
    if (first && HoldsRepairMark(first->dn))
        first = nullptr;
    const std::wstring *spelled = first ? Confirmed(*first, name) : nullptr;
    const User *user = spelled ? first : nullptr;
    const bool groupSearch = user && user->gid != kNoGroupAttribute;

    // The primary group: the first group with the number, a size limit or not.
    std::vector<std::wstring> asked;
    if (groupSearch)
        for (const Group &g : world.groups)
            if (g.gid == user->gid) {
                asked.push_back(g.dn);
                break;
            }
    // The memberships of the spelling in the user's entry, else of the name typed; past the size
    // limit they count for nothing.
    const std::wstring &member = spelled ? *spelled : name;
    const bool membershipSearch = EscapedLength(member) <= kMembershipFilterFits;
    std::vector<std::wstring> memberships;
    if (membershipSearch)
        for (const Group &g : world.groups)
            if (Lists(g, member))
                memberships.push_back(g.dn);
    if (static_cast<int>(memberships.size()) <= world.sizeLimit)
        asked.insert(asked.end(), memberships.begin(), memberships.end());

    bool listed = false, admin = false;
    for (const std::wstring &dn : asked) {
        const bool inAdminList = Listed(s.adminList, dn);
        admin |= inAdminList;
        listed |= inAdminList || Listed(s.userList, dn);
    }
    const bool bindMade = listed && user && !password.empty() && password.size() <= 1023;
    const bool allowed = bindMade && password == user->password;

    // After the anonymous bind, each stage that is made takes the next request.
    int request = 1;
    e.userRequest = userSearch ? ++request : 0;
    e.groupRequest = groupSearch ? ++request : 0;
    e.membershipRequest = membershipSearch ? ++request : 0;
    e.bindRequest = bindMade ? ++request : 0;
    e.requests = request;
    e.result = allowed ? 1 : 0;
    e.admin = allowed && admin;
    e.entryRead = first;
    e.groupValueRead = user != nullptr;
    return e;
}

Expected Faulted(Expected e, int at, bool anotherServer)
{
    if (at > e.requests || (at == 1 && anotherServer))
        return e;
    e.result = 0;
    e.admin = false;
    e.connectionError = at == 1;
    if (at <= e.userRequest) { // the entry is read once the user search's answer is in
        e.entryRead = nullptr;
        e.groupValueRead = false;
    }
    return e;
}
