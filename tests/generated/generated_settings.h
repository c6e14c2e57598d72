// Seeded settings for a round of logons: both group lists (near misses of the directory's DNs,
// gaps, values of other registry types) and the time limit, and the plug-in's key written from
// them.
#pragma once

#include "generated_world.h"

#include <windows.h>

// How a list entry is stored: as text of either string type, as REG_MULTI_SZ (the entry and
// another), as REG_BINARY holding its UTF-16 units without a terminator (and one byte more), or
// so that it reads as none: missing, empty, a zero REG_DWORD.
enum class Stored { Text, Expandable, MultiText, Bytes, OddBytes, Missing, Empty, DwordZero };

struct Entry {
    std::wstring text;
    Stored stored;
};

struct Settings {
    std::vector<Entry> adminList, userList;
    bool timeoutSet = false; // otherwise the default limit
    DWORD timeout = 0;
    bool failover = false; // another server first, where nothing listens
    // The DN layout's worlds alone: `schema` (rfc2307bis in some letter case), `nesting` (or
    // missing: 3), `member_of` (memberOf, or missing), and user_attribute, filter (member) and
    // groupAttribute each set or missing (the layout's usual names).
    std::wstring schema;
    bool nestingSet = false;
    DWORD nesting = 3;
    bool memberOfSet = false;
    bool userAttributeSet = true, filterSet = true, groupAttributeSet = true;
    DWORD Nesting() const { return nestingSet ? nesting : 3; }
};

Settings RandomSettings(Random &random, const World &world);
// The example.org settings for the server on `port` (and the DN layout's, when drawn), then the
// lists and the time limit. With failover, `server` names `firstPort` before it.
void WriteSettings(const Settings &settings, int port, int firstPort);
// Only `server`, `port` and the time limit, as WriteSettings leaves them.
void WriteConnection(const Settings &settings, int port, int firstPort);
// The `server` value: with failover, 127.0.0.1:firstPort, then 127.0.0.1 on `port`.
std::wstring ServerValue(const Settings &settings, int firstPort);
// Whether a logon reads the entry as text: not when it is missing, empty, a zero DWORD, or more
// than a list entry's value may hold (which ends the list there).
// How the plug-in reads an entry: as its text; as none, which ends the list; or not at all, a
// value stored as another type than text, which ends the list and refuses the logon that met it.
enum class EntryRead { Text, None, Unreadable };
EntryRead HowEntryReads(const Entry &entry);
// The settings, as the calls of a table test that would write them; a list only as far as a
// logon reads it.
std::string DescribeSettings(const Settings &settings, int firstPort);
// A C++ wide string literal.
std::string WideLiteral(const std::wstring &text);
