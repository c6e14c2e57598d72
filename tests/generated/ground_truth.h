// What a logon must answer, from what the generator made: which entries the searches find,
// which DNs the lists hold exactly, which password was set. A few lines over the ground truth,
// never the plug-in's code.
#pragma once

#include "generated_settings.h"

struct Expected {
    int result;
    bool admin;
    int requests; // before the unbind: the requests a server that goes away can strike
    bool connectionError = false;
    bool groupValueRead = false; // the user's entry came back with its gidNumber
    int membershipRequest = 0;   // which request the membership search is, 0 when none is made
};

Expected Expect(const World &world, const Settings &settings, const std::wstring &name, const std::wstring &password);
// A server that goes away or hangs at request `at`: refused, and while the session opens, with
// the connection error, unless `anotherServer` follows it, which then answers instead; at a
// request the logon never makes, nothing changes.
Expected Faulted(Expected expected, int at, bool anotherServer);

// The entries a logon as `name` concerns: the users the user search finds, the groups that
// hold their primary number, the groups that list the name.
struct Concerned {
    std::vector<const User *> users;
    std::vector<const Group *> groups;
};
Concerned EntriesConcerned(const World &world, const std::wstring &name);
