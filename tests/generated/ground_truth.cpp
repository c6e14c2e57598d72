#include "ground_truth.h"

#include <algorithm>
#include <set>

namespace {

// The filters' capacities in bytes, with the terminator: "(uid=...)" and "(memberUid=...)".
constexpr size_t kUserFilterFits = 1024 - 7;
constexpr size_t kMembershipFilterFits = 2048 - 13;
// A typed name goes to the directory as UTF-8 of at most this many bytes, or not at all.
constexpr size_t kTypedNameBytes = 1023;

// Whether the list holds the DN, read as the plug-in reads it: from index 0 up to the match or
// the list's end. An entry that does not read as text on the way ends it and sets `unreadable`.
bool Listed(const std::vector<Entry> &list, const std::wstring &dn, bool &unreadable)
{
    for (const Entry &e : list) {
        const EntryRead read = HowEntryReads(e);
        unreadable |= read == EntryRead::Unreadable;
        if (read != EntryRead::Text)
            return false;
        // A DN that holds U+FFFD may be another group's, repaired: no list holds it.
        if (e.text == dn && !HoldsRepairMark(dn))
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

// The user: of a complete answer to the user search, the one entry that holds the name typed
// (Confirmed), and that value in `spelled`. None when no entry or more than one does, and none
// when that entry's DN is one the client repairs, which is no one's to bind as.
const User *TheUser(const World &world, const std::wstring &name, const std::wstring *&spelled)
{
    spelled = nullptr;
    int answering = 0, matches = 0;
    const User *user = nullptr;
    for (const User &u : world.users) {
        if (!Answers(u, name))
            continue;
        ++answering;
        if (const std::wstring *value = Confirmed(u, name)) {
            if (++matches == 1) {
                user = &u;
                spelled = value;
            }
        }
    }
    if (answering > world.sizeLimit || matches != 1 || HoldsRepairMark(user->dn)) {
        spelled = nullptr;
        return nullptr;
    }
    return user;
}

// The DN layout: at most this many groups a logon, and this many DNs in one search's filter.
constexpr size_t kMostGroups = 1000;
constexpr size_t kDnsPerSearch = 50;

// The groups whose member values hold one of `dns`, in the server's order (the order added: the
// answer to an indexed filter, an "or" of them too, comes in the order of the entries' IDs).
std::vector<const Group *> Listing(const World &world, const std::set<std::wstring> &dns)
{
    std::vector<const Group *> found;
    for (const Group &g : world.groups)
        if (std::any_of(g.memberDns.begin(), g.memberDns.end(), [&](const std::wstring &m) { return dns.count(m); }))
            found.push_back(&g);
    return found;
}

// A walk from the user's entry up through the groups, as the server answers each search.
struct Walk {
    std::vector<std::wstring> met; // each group once, in the order met
    bool membershipSearch = false;
    int levelSearches = 0, levelsSearched = 0;
    bool cutShort = false; // an answer past the size limit ended it
};

// The primary group first, with no level of its own; the direct groups (the user's memberOf
// values with member_of, else the answer to the search for the user's DN), the primary group
// among them when they name it again, so that the groups above it are followed; then level
// by level, up to `nesting` levels, the groups that list a group of the level below, fifty DNs a
// search and none with U+FFFD (which may be a repair). A group met before is passed over, the
// walk takes no more than `most` groups, and an answer past the size limit ends it. (`most` and
// `moreLevels` other than the plug-in's are for the summary's questions.)
Walk WalkUp(const World &world, const Settings &s, const User *user, const Group *primary,
           size_t most = kMostGroups, DWORD moreLevels = 0)
{
    Walk w;
    bool primaryFollowed = false;
    auto full = [&] { return w.met.size() >= most; };
    auto offer = [&](const std::wstring &dn, std::vector<std::wstring> *level) {
        if (full())
            return;
        if (std::find(w.met.begin(), w.met.end(), dn) != w.met.end()) {
            if (level && primary && dn == primary->dn && !primaryFollowed) {
                primaryFollowed = true;
                level->push_back(dn);
            }
            return;
        }
        w.met.push_back(dn);
        if (level)
            level->push_back(dn);
    };
    if (primary)
        offer(primary->dn, nullptr);
    if (!user)
        return w; // no user DN to search by
    std::vector<std::wstring> level;
    if (s.memberOfSet) {
        for (const std::wstring &dn : user->memberOf)
            offer(dn, &level);
    } else {
        w.membershipSearch = true;
        const std::vector<const Group *> direct = Listing(world, {user->dn});
        if (static_cast<int>(direct.size()) > world.sizeLimit)
            w.cutShort = true;
        else
            for (const Group *g : direct)
                offer(g->dn, &level);
    }
    const DWORD nesting = std::max(s.Nesting(), s.Nesting() + moreLevels); // unbounded stays so
    for (DWORD depth = 1; depth <= nesting && !level.empty() && !full(); ++depth) {
        std::vector<std::wstring> asked, above;
        for (const std::wstring &dn : level)
            if (!HoldsRepairMark(dn))
                asked.push_back(dn);
        for (size_t i = 0; i < asked.size() && !full(); i += kDnsPerSearch) {
            ++w.levelSearches;
            w.levelsSearched = static_cast<int>(depth);
            const std::set<std::wstring> part(asked.begin() + i, asked.begin() + std::min(asked.size(), i + kDnsPerSearch));
            const std::vector<const Group *> answer = Listing(world, part);
            if (static_cast<int>(answer.size()) > world.sizeLimit) {
                w.cutShort = true;
                return w;
            }
            for (const Group *g : answer)
                offer(g->dn, &above);
        }
        level = above;
    }
    return w;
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
    const std::wstring *spelled = nullptr;
    TheUser(world, name, spelled);
    // The DN layout: every group above the users' entries and their memberOf values.
    std::set<std::wstring> below;
    for (const User *u : c.users) {
        below.insert(u->dn);
        below.insert(u->memberOf.begin(), u->memberOf.end());
    }
    std::vector<bool> above(world.groups.size());
    for (bool more = world.kind != Kind::Rfc2307; more;) { // each round takes a group in, or ends
        more = false;
        for (size_t g = 0; g < world.groups.size(); ++g)
            if (!above[g] && (below.count(world.groups[g].dn) ||
                              std::any_of(world.groups[g].memberDns.begin(), world.groups[g].memberDns.end(),
                                          [&](const std::wstring &m) { return below.count(m) > 0; }))) {
                above[g] = more = true;
                below.insert(world.groups[g].dn);
            }
    }
    for (size_t g = 0; g < world.groups.size(); ++g) {
        const Group &group = world.groups[g];
        if (above[g] || Lists(group, name) || (spelled && Lists(group, *spelled)) ||
            std::any_of(c.users.begin(), c.users.end(), [&](const User *u) { return u->gid == group.gid; }))
            c.groups.push_back(&group);
    }
    return c;
}

namespace {

// Whether the lists grant, and the flag, for the groups compared; both lists are asked of every
// group. A list entry that did not read refuses the logon: it grants nothing.
void Compare(const Settings &s, const std::vector<std::wstring> &asked, bool &listed, bool &admin)
{
    listed = admin = false;
    bool unreadable = false;
    for (const std::wstring &dn : asked) {
        if (HoldsRepairMark(dn))
            continue; // put to no list
        const bool inAdminList = Listed(s.adminList, dn, unreadable);
        const bool inUserList = Listed(s.userList, dn, unreadable);
        admin |= inAdminList;
        listed |= inAdminList || inUserList;
    }
    if (unreadable)
        listed = admin = false;
}

// The DN layout's logon, once the user search and the primary group are known: the walk's
// groups decide, and its searches take the requests between the primary group and the bind.
Expected ExpectWalk(const World &world, const Settings &s, const std::wstring &password, const User *first,
                    const User *user, const Group *primary, bool userSearch, bool groupSearch)
{
    Expected e{0, false, 1};
    const Walk walk = WalkUp(world, s, user, primary);
    bool listed, admin;
    Compare(s, walk.met, listed, admin);
    // Not for the answer, for the summary: whether the most groups decided (the lists, had the
    // walk gone on), and whether the nesting did (a level more).
    auto otherwise = [&](const std::vector<std::wstring> &met) {
        bool otherListed, otherAdmin;
        Compare(s, met, otherListed, otherAdmin);
        return otherListed != listed || otherAdmin != admin;
    };
    e.full = walk.met.size() >= kMostGroups;
    if (e.full) {
        e.fullDecided = otherwise(WalkUp(world, s, user, primary, world.groups.size() + 1).met);
    } else {
        e.nestingDecided = otherwise(WalkUp(world, s, user, primary, kMostGroups, 1).met);
    }
    const bool bindMade = listed && user && !password.empty() && password.size() <= 1023;
    int request = 1;
    e.userRequest = userSearch ? ++request : 0;
    e.groupRequest = groupSearch ? ++request : 0;
    e.membershipRequest = walk.membershipSearch ? ++request : 0;
    e.levelRequest = walk.levelSearches ? request + 1 : 0;
    e.levelSearches = walk.levelSearches;
    request += walk.levelSearches;
    e.bindRequest = bindMade ? ++request : 0;
    e.requests = request;
    e.result = bindMade && password == user->password ? 1 : 0;
    e.admin = e.result && admin;
    e.entryRead = user ? user : first;
    e.groupValueRead = user != nullptr;
    e.memberOfRead = user && s.memberOfSet;
    e.groupsMet = static_cast<int>(walk.met.size());
    e.levelsSearched = walk.levelsSearched;
    e.cutShort = walk.cutShort;
    return e;
}

} // namespace

Expected Expect(const World &world, const Settings &s, const std::wstring &name, const std::wstring &password)
{
    Expected e{0, false, 1};
    // A name that is not UTF-16 exactly, or too long in UTF-8, asks the directory nothing.
    if (!IsExactUtf16(name) || Utf8(name).size() > kTypedNameBytes)
        return e;

    // The user search: the one entry that holds the name typed, unless more than the size limit
    // answer.
    const bool userSearch = EscapedLength(name) <= kUserFilterFits;
    const User *first = userSearch ? FirstAnswering(world, name) : nullptr;
    const std::wstring *spelled = nullptr;
    const User *user = userSearch ? TheUser(world, name, spelled) : nullptr;
    const bool groupSearch = user && user->gid != kNoGroupAttribute;

    // The primary group: the first group with the number, a size limit or not.
    std::vector<std::wstring> asked;
    const Group *primary = nullptr;
    if (groupSearch)
        for (const Group &g : world.groups)
            if (g.gid == user->gid) {
                asked.push_back(g.dn);
                primary = &g;
                break;
            }
    if (world.kind != Kind::Rfc2307)
        return ExpectWalk(world, s, password, first, user, primary, userSearch, groupSearch);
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

    bool listed, admin;
    Compare(s, asked, listed, admin);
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
    e.entryRead = user ? user : first;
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
        e.groupValueRead = e.memberOfRead = false;
    }
    return e;
}
