#include "ground_truth.h"

#include <algorithm>

namespace {

// The filters' capacities in bytes, with the terminator: "(uid=...)" and "(memberUid=...)".
constexpr size_t kUserFilterFits = 1024 - 7;
constexpr size_t kMembershipFilterFits = 2048 - 13;

bool Listed(const std::vector<Entry> &list, const std::wstring &dn)
{
    // A REG_MULTI_SZ reads as its first string, any bytes as UTF-16 units: the entry's text.
    for (const Entry &e : list) {
        if (!ReadsAsText(e))
            return false;
        if (e.text == dn)
            return true;
    }
    return false;
}

bool Lists(const Group &g, const std::wstring &name)
{
    return std::find(g.members.begin(), g.members.end(), name) != g.members.end();
}

// uid matches without regard to letter case; a name beyond ASCII reaches the server in the code
// page's bytes, which are no UTF-8, and finds nothing.
bool Answers(const User &u, const std::wstring &name)
{
    return IsAscii(name) &&
           std::any_of(u.uids.begin(), u.uids.end(), [&](const std::wstring &uid) { return SameIgnoringCase(uid, name); });
}

} // namespace

Concerned EntriesConcerned(const World &world, const std::wstring &name)
{
    Concerned c;
    for (const User &u : world.users)
        if (Answers(u, name))
            c.users.push_back(&u);
    for (const Group &g : world.groups)
        if (Lists(g, name) || std::any_of(c.users.begin(), c.users.end(), [&](const User *u) { return u->gid == g.gid; }))
            c.groups.push_back(&g);
    return c;
}

Expected Expect(const World &world, const Settings &s, const std::wstring &name, const std::wstring &password)
{
    // The user search: its first entry, unless more than the size limit answer.
    const bool userSearch = EscapedLength(name) <= kUserFilterFits;
    const User *user = nullptr;
    int answering = 0;
    if (userSearch)
        for (const User &u : world.users)
            if (Answers(u, name) && answering++ == 0)
                user = &u;
    if (answering > world.sizeLimit)
        user = nullptr;
    const bool groupSearch = user && user->gid != kNoGroupAttribute;

    // The primary group: the first group with the number, a size limit or not.
    std::vector<std::wstring> asked;
    if (groupSearch)
        for (const Group &g : world.groups)
            if (g.gid == user->gid) {
                asked.push_back(g.dn);
                break;
            }
    // The memberships: memberUid matches exactly; past the size limit they count for nothing.
    const bool membershipSearch = EscapedLength(name) <= kMembershipFilterFits;
    std::vector<std::wstring> memberships;
    if (membershipSearch && IsAscii(name))
        for (const Group &g : world.groups)
            if (Lists(g, name))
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
    // The anonymous bind, the three searches as far as they are made, the user's bind.
    const int requests = 1 + userSearch + groupSearch + membershipSearch + bindMade;
    const int membershipRequest = membershipSearch ? 2 + userSearch + groupSearch : 0;
    return {allowed ? 1 : 0, allowed && admin, requests, false, groupSearch, membershipRequest};
}

Expected Faulted(Expected e, int at, bool anotherServer)
{
    if (at > e.requests || (at == 1 && anotherServer))
        return e;
    return {0, false, e.requests, at == 1, e.groupValueRead && at > 2, e.membershipRequest};
}
