// What a logon must answer, from what the generator made: which entries the searches find,
// which DNs the lists hold exactly, which password was set; in the DN layout, which groups a
// walk up from the user meets, level by level in the server's order. A few lines over the
// ground truth, never the plug-in's code.
#pragma once

#include "generated_settings.h"

struct Expected {
    int result;
    bool admin;
    int requests; // before the unbind: the requests a server that goes away can strike
    bool connectionError = false;
    // Which request each stage is, 0 when the logon does not make it; request 1 is the bind that
    // opens the session.
    int userRequest = 0, groupRequest = 0, membershipRequest = 0, bindRequest = 0;
    // The DN layout: the first search for the groups above a level (levelSearches of them, one
    // after another).
    int levelRequest = 0, levelSearches = 0;
    // An entry whose uid values the plug-in read (the user, else the user search's first), and
    // whether it read its gidNumber too (once the entry was confirmed as the user's), and its
    // memberOf (the DN layout with member_of).
    const User *entryRead = nullptr;
    bool groupValueRead = false, memberOfRead = false;
    // The DN layout's walk: the groups met, the levels searched above the direct groups, and
    // whether it stopped full (1,000 groups) or at an answer past the size limit; when full,
    // whether the lists would have said otherwise of the groups past it.
    int groupsMet = 0, levelsSearched = 0;
    bool full = false, cutShort = false, fullDecided = false;
    bool nestingDecided = false; // a level more would have decided otherwise (not asked when full)
};

Expected Expect(const World &world, const Settings &settings, const std::wstring &name, const std::wstring &password);
// A server that goes away or hangs at request `at`: refused, and while the session opens, with
// the connection error, unless `anotherServer` follows it, which then answers instead; at a
// request the logon never makes, nothing changes.
Expected Faulted(Expected expected, int at, bool anotherServer);

// The entries a logon as `name` concerns: the users the user search finds, the groups that
// hold their primary number, the groups that list the name or the spelling of the user's entry;
// in the DN layout, the groups above the users and their memberOf values, at any depth.
struct Concerned {
    std::vector<const User *> users;
    std::vector<const Group *> groups;
};
Concerned EntriesConcerned(const World &world, const std::wstring &name);
