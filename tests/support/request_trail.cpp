/*
 * Turns a directory server's log into a list of requests and compares it with a test's table.
 * RequestTrail reads the lines since the log's mark and reduces each to a filter or a "BIND <dn>"
 * item; AwaitTrail repeats that until enough items are there. On the table's side,
 * TrailNames::Expand turns shorthand into full DNs, and CompareTrail sets the two lists against
 * each other.
 */
#include "request_trail.h"

#include <windows.h>
#include <string.h>

namespace {

// The quoted text after `key` in the line (quotes inside are written \" by neither server).
bool QuotedAfter(const std::string &line, const std::string &key, std::string &value)
{
    const size_t at = line.find(key);
    if (at == std::string::npos)
        return false;
    const size_t start = at + key.size();
    const size_t end = line.find('"', start);
    if (end == std::string::npos)
        return false;
    value = line.substr(start, end - start);
    return true;
}

// The text between `key` and the "] basedn:" after it (a filter may hold "]").
bool BracketedAfter(const std::string &line, const std::string &key, std::string &value)
{
    const size_t at = line.find(key);
    // A missing key passes npos on to `end`, so the one test below covers both failures.
    const size_t end = at == std::string::npos ? at : line.find("] basedn: [", at);
    if (end == std::string::npos)
        return false;
    value = line.substr(at + key.size(), end - at - key.size());
    return true;
}

} // namespace

std::vector<std::string> RequestTrail(const SlapdLog &log)
{
    std::vector<std::string> trail;
    for (const std::string &line : log.LinesSinceMark()) {
        std::string value;
        // A line adds at most one item, and lines that fit no branch are skipped. The 15 further
        // down is the length of "BindSimple dn: "; a line with nothing after it is an anonymous
        // bind.
        if (line.find(" SRCH base=") != std::string::npos && QuotedAfter(line, "filter=\"", value))
            trail.push_back(value);
        // Samba at log level 10: one line for each search as it ends, one for each simple bind.
        else if (line.find("ldapsrv_SearchRequest: LDAP Query:") != std::string::npos &&
                 BracketedAfter(line, " filter: [", value))
            trail.push_back(value);
        else if (line.compare(0, 15, "BindSimple dn: ") == 0 && line.size() > 15)
            trail.push_back("BIND " + line.substr(15));
        // slapd logs a bind twice, as asked (method=) and as done (mech=).
        else if (line.find(" BIND dn=") != std::string::npos && line.find(" method=") != std::string::npos &&
                 QuotedAfter(line, "BIND dn=\"", value) && !value.empty())
            trail.push_back("BIND " + value);
    }
    return trail;
}

std::vector<std::string> AwaitTrail(const SlapdLog &log, size_t count)
{
    std::vector<std::string> trail = RequestTrail(log);
    // Thirty waits of 100 ms at most. A count of 0 returns at once, and when time runs out the
    // shorter trail is returned for the comparison to report.
    for (int i = 0; i < 30 && trail.size() < count; ++i) {
        Sleep(100);
        trail = RequestTrail(log);
    }
    return trail;
}

std::string TrailNames::Expand(const std::string &shorthand) const
{
    std::string out;
    for (size_t i = 0; i < shorthand.size(); ++i) {
        const char c = shorthand[i];
        // A sign in the middle of a name stays as it is: in "uid=ben@home" the "@" follows "n", so
        // it is copied.
        const bool starts = i == 0 || shorthand[i - 1] == '=' || shorthand[i - 1] == ' ';
        if ((c != '@' && c != '#') || !starts) {
            out += c;
            continue;
        }
        // In "(memberUid=@ben)" the "@" is at 11 and the ")" at 15, so the name is the three
        // characters from 12, "ben".
        size_t end = shorthand.find(')', i);
        if (end == std::string::npos)
            end = shorthand.size();
        const std::string name = shorthand.substr(i + 1, end - i - 1);
        out += c == '@' ? userPrefix + name + userSuffix : groupPrefix + name + groupSuffix;
        // The loop's ++i then lands on the ")", which is copied like any other character.
        i = end - 1;
    }
    return out;
}

std::string CompareTrail(const std::vector<std::string> &expected, const std::vector<std::string> &trail)
{
    bool same = expected.size() == trail.size();
    for (size_t i = 0; same && i < expected.size(); ++i) {
        const std::string &want = expected[i];
        // Only a final "*" is a wildcard: "BIND uid=*" fits any bind whose DN starts with "uid=",
        // while "(uid=*)" ends in ")" and is compared literally.
        const bool prefix = !want.empty() && want.back() == '*';
        const size_t length = prefix ? want.size() - 1 : want.size();
        // _strnicmp looks at no more than `length` characters, so without the size test a longer
        // request would pass for an exact item.
        same = (prefix ? trail[i].size() >= length : trail[i].size() == length) &&
               _strnicmp(trail[i].c_str(), want.c_str(), length) == 0;
    }
    if (same)
        return "";
    std::string text = "expected:\n";
    for (const std::string &item : expected)
        text += "  " + item + "\n";
    text += "sent:\n";
    for (const std::string &item : trail)
        text += "  " + item + "\n";
    return text;
}
