/*
 * Runs one logon through the plug-in's own decision and tells it step by step. RunExplain prints
 * the settings, then hands an ExplainingObserver to DecideLogon; its callbacks print searches,
 * groups and password checks as they happen and keep flags and counts. From these, RunExplain and
 * the two refusal printers word the decision and choose the exit status. The observer decides
 * nothing itself. SettingsChanged and SessionOpened clear what a logon that starts again would
 * otherwise mix with its first attempt.
 */
#include "explain_command.h"

#include "account_name.h"
#include "account_refusal.h"
#include "connection_settings.h"
#include "corvane.h"
#include "directory_layout.h"
#include "group_lists.h"
#include "group_walk.h"
#include "ldap_code_text.h"
#include "logon_decision.h"
#include "logon_observer.h"
#include "offline_entry_text.h"
#include "offline_names.h"
#include "offline_settings.h"
#include "offline_store.h"
#include "opening_diagnosis.h"
#include "print_text.h"
#include "schema_name.h"
#include "search_account.h"
#include "session_settings.h"
#include "setting_names.h"
#include "settings.h"
#include "store_privileges.h"
#include "stored_type_text.h"
#include "text_conversion.h"
#include "utf8_text.h"

#include <wchar.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

// A list as stored: every index that holds an entry Corvane can read, gaps included.
struct StoredList {
    const wchar_t *name;
    std::vector<std::wstring> entries; // "" where the index reads as none
    int gap = kListEntries;            // the first index that reads as none: the list's end
    bool gapUnreadable = false;        // that entry is stored as a type Corvane does not read

    StoredList(const SettingsReader &settings, const wchar_t *listName) : name(listName), entries(kListEntries)
    {
        // Goes on past the first gap, so that entries behind it can be shown as never read. With
        // 0, 1 and 3 stored, gap becomes 2 and entries[3] is still filled.
        for (int index = 0; index < kListEntries; ++index) {
            WideText entry = ReadListEntry(settings, name, index);
            if (entry) {
                entries[index] = entry.get();
            } else if (gap == kListEntries) {
                gap = index;
                WideText again;
                // ReadListEntry gives nothing both for an entry that is not there and for one of a
                // type that is not read. ReadText tells them apart: it returns false for the
                // second. This is asked at the first gap alone, where the list ends.
                gapUnreadable = !settings.ReadText(ListEntryName(name, index).c_str(), again);
            }
        }
    }
};

// The DN with the blanks after commas and plus signs and around = taken out.
std::wstring WithoutBlanks(const std::wstring &dn)
{
    std::wstring out;
    for (size_t i = 0; i < dn.size(); ++i) {
        // Looks at what was written last, not at the character before, so a run of blanks after a
        // comma goes completely. "ou = x, dc=y" becomes "ou=x,dc=y", and two blanks inside a value
        // become one. A blank before a comma stays. The result is for comparing, with both sides
        // treated alike, and is not shown.
        if (dn[i] == L' ' && ((!out.empty() && (out.back() == L',' || out.back() == L'+' || out.back() == L'=')) ||
                              (i + 1 < dn.size() && (dn[i + 1] == L'=' || dn[i + 1] == L' '))))
            continue;
        out += dn[i];
    }
    return out;
}

void Line(const char *prefix, const WCHAR *text, const char *suffix = "")
{
    Print(prefix);
    PrintWide(text);
    PrintLine(suffix);
}

// The level of a nesting step; 0 for any other step.
unsigned long NestingLevel(LogonStep step) { return step.kind == LogonStepKind::NestedLevel ? step.level : 0; }

// What a search was for: "user", "nested groups, level 2".
std::string SearchName(LogonStep step)
{
    // Has no default: NestedLevel leaves the switch and is worded by the last line. A new
    // LogonStepKind needs a case of its own, or it would be called nested groups.
    switch (step.kind) {
    case LogonStepKind::User: return "user";
    case LogonStepKind::PrimaryGroup: return "primary group";
    case LogonStepKind::Memberships: return "memberships";
    case LogonStepKind::MemberOf: return "memberOf";
    case LogonStepKind::TokenGroups:
        return step.level ? "token groups, lookup " + std::to_string(step.level) : std::string("token groups");
    case LogonStepKind::Cached: return "cached group";
    case LogonStepKind::NestedLevel: break;
    }
    return "nested groups, level " + std::to_string(step.level);
}

// What found a group: "primary group", "membership".
std::string FoundName(LogonStep step)
{
    return step.kind == LogonStepKind::Memberships ? std::string("membership") : SearchName(step);
}

// How a group was found, as the decision names it.
std::string FoundBy(LogonStep step)
{
    // A level of 1 gives "a group 1 level above the direct ones", 2 gives "2 levels". Level 0,
    // which NestingLevel returns for every other kind of step, falls through to the wordings
    // below.
    if (const unsigned long level = NestingLevel(step))
        return "a group " + std::to_string(level) + (level == 1 ? " level" : " levels") + " above the direct ones";
    if (step.kind == LogonStepKind::MemberOf)
        return "a memberOf value";
    if (step.kind == LogonStepKind::Cached)
        return "a cached group";
    return FoundName(step);
}

// Why the cache had nothing for the name, in more words than the logon's reason: explain reads the
// store again (a read changes nothing) and looks the name up as the logon did.
std::string MissReason(OfflineMiss why, const DirectoryIdentity &directory, const AccountSearches &names, DWORD days)
{
    // This case and the next are settled without the store: with no password, or with a name that
    // makes no search, no entry could have been used whatever the store holds.
    if (why == OfflineMiss::EmptyPassword)
        return "no password was given, and a cached entry is never used without one (give the password to see what "
               "the cache decides)";
    if (!names.principalName && !names.accountName)
        return "the name names another domain: no entry is looked up by it";
    const auto entries = std::make_unique<OfflineEntries>();
    const OfflineStoreState state = ReadOfflineStore(*entries);
    // `why` is what the logon met and `state` what this second read met. They can differ if the
    // store was replaced in between, hence the wording for a store that reads well now.
    if (why == OfflineMiss::StoreUnusable)
        return std::string("the offline store is ") +
               (state == OfflineStoreState::Read ? "intact now, but was not when the logon read it"
                                                 : StoreStateText(state));
    if (why == OfflineMiss::Expired) {
        const int index = FindOfflineEntry(*entries, directory, names);
        // The entry may be gone since the logon looked. Its dates are then unknown, and the answer
        // makes do with the limit in days.
        if (index < 0)
            return "the user's cached entry had expired (offline_days " + std::to_string(days) + ")";
        const OfflineEntry &entry = entries->At(static_cast<ULONG>(index));
        const ULONGLONG madeAt = entry.madeAt, now = OfflineClockNow();
        // Must come before the age is worked out: both times are unsigned, and now - madeAt would
        // wrap round to a huge duration for an entry dated later than now.
        if (OfflineEntryAheadOfClock(entry, now))
            return "the user's cached entry is dated " + UtcTime(madeAt) +
                   ", later than this machine's clock: it counts as expired";
        return "the user's cached entry was made " + UtcTime(madeAt) + ", " + Duration(now - madeAt) +
               " ago: older than offline_days (" + std::to_string(days) + (days == 1 ? " day)" : " days)");
    }
    if (state == OfflineStoreState::Missing)
        return "there is no offline store yet: no allowed online logon since the cache was turned on";
    for (ULONG i = 0; i < entries->Count(); ++i) {
        const DirectoryIdentity &other = entries->At(i).directory;
        // Looks the name up under the other entry's own directory and requires this very index. A
        // name that finds nothing gives a negative index, which equals no i, and a name that finds
        // a different entry does not count for this one.
        if (!SameDirectory(other, directory) && FindOfflineEntry(*entries, other, names) == static_cast<int>(i))
            return "the entry this name finds was made under other settings (" + DirectoryText(other) +
                   "): it is used under those alone";
    }
    return "no cached entry made under these settings is found by this name, or more than one is (corvane-admin "
           "offline list shows them)";
}

// Listens to one run of DecideLogon. The callbacks leave their findings in the public flags, which
// RunExplain, PrintRefusal and PrintCachedRefusal read once the logon is over; the private counts
// serve ShowWalk. The group lists and the settings used for wording are read in the constructor,
// from the reader it is given.
class ExplainingObserver : public LogonObserver {
public:
    ExplainingObserver(const SettingsReader &settings, const DirectoryLayout &layout, const WCHAR *typed)
        : admin_(settings, L"adminGroup"), user_(settings, L"userGroup"), schema_(layout.schema),
          nesting_(layout.nesting), memberOf_(layout.MemberOf() != nullptr),
          token_(layout.schema == Schema::Ad && layout.adGroups == AdGroups::Token)
    {
        WideText bindDn;
        // A bind_dn that is stored as an unread type counts like one that is not set. The value
        // goes to DiagnoseOpening with each server tried.
        anonymous_ = !settings.ReadText(L"bind_dn", bindDn) || !bindDn;
        names_ = SearchesForTypedName(typed, schema_ == Schema::Ad, layout.Domains());
        // A typed name that yields neither kind of search names another domain. A null or empty
        // name yields none either, so it is excluded here and not described that way.
        namesAnotherDomain = !names_.principalName && !names_.accountName && typed && *typed;
        ReadOfflineSettings(settings, offline_);
        ReadDirectoryIdentity(settings, directory_);
        // Domains are passed under ad alone. If the name cannot be used or converted, typed_ is
        // left empty.
        WideText account = AccountNameForSearch(typed, schema_ == Schema::Ad ? layout.Domains() : nullptr);
        NarrowText narrow = account ? ToNarrowText(account.get()) : nullptr;
        typed_ = narrow ? narrow.get() : "";
    }

    void ServerTried(const WCHAR *host, const ConnectionSettings &settings, const ServerOpening &opening) override
    {
        // Kept and not printed: the list is shown by ShowServers, when it turns out that no server
        // served the logon.
        servers.push_back(DiagnoseOpening(host, settings, anonymous_, opening));
    }
    void SettingsChanged() override
    {
        // serversShown_ is cleared along with the list, or the servers of the second attempt would
        // never be printed. The group counts are not touched here; SessionOpened clears those.
        servers.clear();
        serversShown_ = cached = missed = false;
        userFound = listed = admin = passwordChecked = passwordAccepted = false;
        entriesMatched = 0;
        firstMatch.clear();
        PrintLine("the settings changed while the logon read them: what it found is dropped, and it starts again on "
                  "a new read");
    }
    void UserEntriesMatched(ULONG matches) override
    {
        // Kept for PrintRefusal, which names the number when it is above 1.
        entriesMatched = matches;
        PrintFormat("  %lu entries of the user search hold the name typed: the user is not known for certain\n",
                    static_cast<unsigned long>(matches));
    }
    void SessionOpened(const WCHAR *host, const char *transport) override
    {
        // A logon that starts again (the settings changed under it) walks the groups afresh.
        direct_ = 0;
        found_.clear();
        deepest_ = lastCode_ = 0;
        groups_ = 0;
        walkShown_ = false;
        Print("server that answered: ");
        PrintWide(host);
        PrintFormat(", %s\n", transport);
    }
    void Searched(LogonStep step, const WCHAR *base, const WCHAR *filter, WCHAR **attributes, ULONG code,
                  ULONG entries) override
    {
        PrintFormat("search (%s): base \"", SearchName(step).c_str());
        PrintWide(base ? base : L"(none)");
        Print("\", filter ");
        PrintWide(filter);
        Print(", attributes ");
        // An LDAP search with a null or empty attribute list asks for all user attributes. The
        // loop below then prints nothing.
        if (!attributes || !attributes[0])
            Print("(all)");
        for (WCHAR **a = attributes; a && *a; ++a) {
            Print(a == attributes ? "" : ",");
            PrintWide(*a);
        }
        // A search that succeeds with one entry ends in "(success), 1 entry". After a timeout the
        // number is left out, since the answer never came to its end.
        PrintFormat(" -> result %lu (%s)%s\n", code, ResultMeaning(step, code).c_str(),
                    code == LDAP_TIMEOUT ? ""
                                         : (", " + std::to_string(entries) + (entries == 1 ? " entry" : " entries")).c_str());
        if (const unsigned long level = NestingLevel(step)) {
            // deepest_ and lastCode_ describe the latest nesting search. ShowWalk reads from them
            // how far the walk went and whether a failed search ended it.
            deepest_ = level;
            found_[level]; // a level asked for, even where it finds nothing
            lastCode_ = code;
        }
    }
    void UserEntry(const WCHAR *userDn, const char *name) override
    {
        Line("  user entry: ", userDn);
        // A null name means that the entry came back but is not accepted as the user's. userFound
        // then stays false, and the decision reads as if no entry had been found.
        if (name) {
            userFound = true;
            PrintFormat("  name in the entry: %s\n", name);
            // Compared exactly, so "Anna" typed for an entry that holds "anna" brings the line. It
            // matters because under rfc2307 the groups are searched by the entry's spelling, and
            // under the other schemas by its DN.
            if (typed_ != name)
                PrintFormat("  the name typed was \"%s\", the entry spells it \"%s\": the membership search %s\n",
                            typed_.c_str(), name,
                            schema_ == Schema::Rfc2307 ? "used the entry's spelling" : "used the entry's DN");
        } else {
            PrintLine("  no value of user_attribute in it equals the name typed (letter case aside): not the user's entry");
        }
    }
    void GroupValue(const char *value) override
    {
        PrintFormat("  group value: %s\n", value ? value : "(none: no primary group is looked up)");
    }
    void PrimaryGroupSid(const WCHAR *sid) override
    {
        // A null SID means it could not be built from the entry. That is no error: the logon goes
        // on without a primary group.
        if (sid)
            Line("  primary group SID: ", sid, " (the domain of objectSid, the RID in primaryGroupID)");
        else
            PrintLine("  primary group SID: none (objectSid or primaryGroupID missing, or not as Active Directory sends "
                 "them): no primary group is looked up");
    }
    void Compared(LogonStep step, const WCHAR *groupDn, int adminIndex, int userIndex) override
    {
        PrintFormat("  %s: ", FoundName(step).c_str());
        PrintWide(groupDn);
        PrintLine("");
        // Counts every group, as the walk's limit is measured against it; the counts below are
        // split by origin. One primary group, two direct ones and one at level 1 give groups_ 4,
        // direct_ 2 and found_[1] 1. The primary group shows in groups_ alone.
        ++groups_;
        if (const unsigned long level = NestingLevel(step))
            ++found_[level];
        else if (step.kind != LogonStepKind::PrimaryGroup)
            ++direct_;
        // An index below 0 means no match in that list. The administrators' list comes first, so a
        // group that stands in both is named in firstMatch by its adminGroup entry. firstMatch is
        // set once and keeps the earliest match, while listed and admin gather over all groups.
        for (const auto &match : {std::make_pair(&admin_, adminIndex), std::make_pair(&user_, userIndex)}) {
            if (match.second >= 0) {
                PrintFormat("    matches %ls%d\n", match.first->name, match.second);
                if (firstMatch.empty())
                    firstMatch =
                        FoundBy(step) + " matches " + Utf8(match.first->name) + std::to_string(match.second);
                listed = true;
                admin |= match.first == &admin_;
            } else {
                // Runs for each list the group did not match, even if it matched the other one.
                NearMisses(*match.first, groupDn);
            }
        }
    }
    void PasswordChecked(bool accepted) override
    {
        // Groups are put to the lists before the password is checked, so the summary of the walk
        // belongs in front of this result.
        ShowWalk();
        passwordChecked = true;
        passwordAccepted = accepted;
        // `cached` was set by OfflineEntryUsed. The flags are the same for both ways of checking,
        // and the decision tells them apart by `cached` again.
        if (cached)
            PrintFormat("password against the cached verifier: %s\n",
                        accepted ? "accepted" : "refused (a logon counts one wrong password; explain counts none)");
        else
            PrintFormat("bind as the user: %s\n", accepted ? "accepted" : "refused");
    }
    void OfflineEntryUsed(const OfflineEntry &entry, ULONGLONG expiresAt, DWORD attemptsLeft) override
    {
        cached = true;
        attemptsLeft_ = attemptsLeft;
        // Has to come before the next line, which says that no server answered: the servers listed
        // here are the ground for it.
        ShowServers();
        PrintFormat("no server answered: the user's cached entry decides (the offline cache, offline_days %lu)\n",
                    static_cast<unsigned long>(offline_.days));
        PrintEntryNames(entry, "  cached entry's ");
        // One reading of the clock serves both durations, so the age and the time left add up to
        // the entry's whole life. Both subtractions are unsigned and count on madeAt <= now <=
        // expiresAt.
        const ULONGLONG now = OfflineClockNow();
        PrintFormat("  made: %s, %s ago, by the user's last allowed online logon\n", UtcTime(entry.madeAt).c_str(),
                    Duration(now - entry.madeAt).c_str());
        PrintFormat("  expires: %s, in %s\n", UtcTime(expiresAt).c_str(), Duration(expiresAt - now).c_str());
        // At 0 even the right password is refused. PrintCachedRefusal reads the same number
        // through AttemptsLeft and puts this reason before the password's.
        if (attemptsLeft)
            PrintFormat("  wrong passwords it still allows: %lu of offline_attempts %lu (explain counts none)\n",
                        static_cast<unsigned long>(attemptsLeft), static_cast<unsigned long>(offline_.attempts));
        else
            PrintFormat("  wrong passwords it still allows: none (offline_attempts %lu reached): it refuses every "
                        "password until the user's next online logon (explain counts none)\n",
                        static_cast<unsigned long>(offline_.attempts));
        PrintFormat("  groups cached: %lu, each put to the lists as they stand today\n",
                    static_cast<unsigned long>(entry.groups.Count()));
    }
    void OfflineEntryMissed(OfflineMiss why) override
    {
        missed = true;
        // Just noted: MissReason reads the store again to explain it, and that is left until
        // RunExplain prints the outcome.
        miss_ = why;
    }
    // Why the cache had nothing, for the decision's error.
    std::string MissedBecause() const { return MissReason(miss_, directory_, names_, offline_.days); }
    DWORD AttemptsLeft() const { return attemptsLeft_; }

    // Each server the logon tried, once. True when one of them refused the search account.
    bool ShowServers()
    {
        bool accountRefused = false;
        for (const ServerVerdict &server : servers) {
            if (!serversShown_)
                PrintFormat("  server %s\n", server.line.c_str());
            // Gathered on every call, printed or not: after OfflineEntryUsed has shown the list,
            // RunExplain may call again and still needs the answer.
            accountRefused |= server.accountRefused;
        }
        serversShown_ = true;
        return accountRefused;
    }
    // The host sees a plain refusal; the administrator reads why.
    void PasswordRefused(ULONG code, const WCHAR *serverText) override
    {
        const AccountRefusal refusal = ReadAccountRefusal(serverText);
        if (refusal) {
            // Gives for example "data 775: the account is locked out: " and then the advice.
            // userFix is taken and not fix, because it is the user's own password that was refused
            // and not the search account's.
            refusedBecause = std::string("data ") + refusal.data + ": " + refusal.reason + ": " + refusal.userFix;
        } else {
            // Without a known code the result code's text has to do, followed by the server's own
            // words if it sent any.
            refusedBecause = LdapErrorText(code);
            if (serverText && *serverText)
                refusedBecause += "; the server said: " + Utf8(serverText);
        }
        PrintLine(("  the directory's reason: " + refusedBecause).c_str());
    }
    std::string refusedBecause; // why the directory refused the user's password

    void PrintLists() const
    {
        for (const StoredList *list : {&admin_, &user_}) {
            int count = 0;
            for (int index = 0; index < kListEntries; ++index) {
                if (list->entries[index].empty())
                    continue;
                ++count;
                PrintFormat("  %ls%d = ", list->name, index);
                PrintWide(list->entries[index].c_str());
                // The entry at the gap itself is empty and was skipped above. In a list without a
                // gap, gap equals kListEntries and no index lies beyond it. With 0, 1 and 3
                // stored, entry 3 is marked as standing after the gap at 2.
                if (index > list->gap)
                    PrintFormat("   (never read: after the gap at %ls%d)", list->name, list->gap);
                PrintLine("");
            }
            if (!count)
                PrintFormat("  %ls: no entries\n", list->name);
        }
    }

    // What the memberships came to, level by level, where the layout has more than one search
    // for them; once, after the last of them.
    void ShowWalk()
    {
        // Returns before the flag is set, so a call that had nothing to show does not use up the
        // one printing.
        if (walkShown_ || !userFound || schema_ == Schema::Rfc2307)
            return;
        walkShown_ = true;
        // For both ad lookups everything lies in direct_: each covers nested groups by itself, so
        // there are no levels to list.
        if (token_) {
            PrintFormat("groups found by the user's tokenGroups (security groups at every depth, the primary group "
                        "among them), each counted once: %s\n",
                        Count(direct_, "").c_str());
            return;
        }
        if (schema_ == Schema::Ad) {
            PrintFormat("groups found by the matching rule in chain (every depth, in one search), each counted once: %s\n",
                   Count(direct_, "").c_str());
            return;
        }
        // Reads for example "groups found, each counted once: 3 direct, level 1: 2, level 2:
        // none". found_ is an ordered map, so the levels come out in rising order, and one that
        // was searched without finding a group is there with 0.
        std::string line =
            "groups found, each counted once: " + Count(direct_, memberOf_ ? " direct (memberOf values)" : " direct");
        for (const auto &[level, count] : found_)
            line += ", level " + std::to_string(level) + ": " + (count ? std::to_string(count) : "none");
        PrintLine(line.c_str());
        // The first reason that holds is the one printed, so the order matters: the limit and a
        // failed search must come before the cases that read the counts as complete. With nesting
        // 2, groups found at level 2 lead to the advice to raise nesting, and none found there to
        // "the walk ends there". The count() test keeps found_[deepest_] from adding a level that
        // was never searched. The 1,000 in the text is written out and must follow
        // GroupWalk::kMaxGroupsCollected.
        if (groups_ >= GroupWalk::kMaxGroupsCollected)
            PrintLine("  the walk stopped at its most, 1,000 groups: the groups past them were not looked at");
        else if (lastCode_ != 0)
            PrintFormat("  the search of level %lu did not succeed: nothing above it was looked for\n", deepest_);
        else if (!direct_ && memberOf_)
            PrintLine("  the user's entry holds no member_of value, and the membership search is not sent: no level "
                 "above is searched (does this server keep that attribute?)");
        else if (!direct_)
            PrintLine("  no direct group: no level above is searched");
        else if (found_.count(deepest_) && found_[deepest_] == 0)
            PrintFormat("  level %lu found no group not met before: the walk ends there\n", deepest_);
        else if (deepest_ == nesting_ && nesting_ > 0)
            PrintFormat("  nesting is %lu: the groups that list those of level %lu are not looked for (raise nesting to "
                   "follow them)\n",
                   nesting_, deepest_);
        else if (nesting_ == 0)
            PrintLine("  nesting is 0: the groups that list the direct ones are not looked for");
    }

    // The list entry that ended a list for being stored as a type Corvane does not read, where a
    // list was read that far; none otherwise.
    std::wstring UnreadableListEntry() const
    {
        // Where both lists end that way, the administrators' entry is named. Callers test the
        // result with empty().
        for (const StoredList *list : {&admin_, &user_})
            if (list->gapUnreadable)
                return ListEntryName(list->name, list->gap);
        return std::wstring();
    }

    bool userFound = false, listed = false, admin = false, passwordChecked = false, passwordAccepted = false;
    bool namesAnotherDomain = false; // no search is made for the name typed
    bool cached = false;             // no server answered, and the user's cached entry decided
    bool missed = false;             // no server answered, and the cache had nothing
    ULONG entriesMatched = 0;
    std::string firstMatch;
    std::vector<ServerVerdict> servers; // each server the logon tried, as it came out

private:
    static std::string Count(unsigned long count, const char *what)
    {
        // Count(3, " direct") gives "3 direct" and Count(0, " direct") "no direct". With an empty
        // `what`, 0 becomes "none", as "no" alone would not end a sentence.
        return count ? std::to_string(count) + what : *what ? std::string("no") + what : std::string("none");
    }

    // The code's name, and what it means for the settings where it points at one.
    static std::string ResultMeaning(LogonStep step, ULONG code)
    {
        if (code == LDAP_SUCCESS)
            return "success";
        std::string text = LdapCodeName(code);
        // The wording depends on where the search starts: the user's under user_container, the
        // others under base_dn.
        if (code == LDAP_NO_SUCH_OBJECT)
            text += step.kind == LogonStepKind::User ? ": user_container does not exist" : ": base_dn does not exist";
        else if (code == LDAP_TIMEOUT)
            text += ": no answer within the timeout";
        else if (code == LDAP_SIZELIMIT_EXCEEDED)
            text += ": the server sent only part of the answer";
        return text;
    }

    // The entries read before the list's end that equal the DN but for letter case or blanks.
    static void NearMisses(const StoredList &list, const WCHAR *dn)
    {
        // Called for a DN that matched no entry, so equality without regard to letter case means
        // the case alone differs. The tests go from the narrowest difference to the widest:
        // "cn=staff, dc=example" against "cn=staff,dc=example" is blanks, and "CN=Staff,
        // dc=example" is both.
        const std::wstring bare = WithoutBlanks(dn);
        bool any = false;
        for (int index = 0; index < list.gap; ++index) {
            const std::wstring &entry = list.entries[index];
            const char *why = nullptr;
            if (_wcsicmp(entry.c_str(), dn) == 0)
                why = "letter case";
            else if (WithoutBlanks(entry) == bare)
                why = "blanks";
            else if (_wcsicmp(WithoutBlanks(entry).c_str(), bare.c_str()) == 0)
                why = "letter case and blanks";
            if (!why)
                continue;
            any = true;
            PrintFormat("    near miss: %ls%d differs only in %s; to match, store exactly: ", list.name, index, why);
            PrintWide(dn);
            PrintLine("");
        }
        // Entries behind the gap are compared exactly, as moving them up would be enough to make
        // them match. Without a gap the loop starts past the end and does not run.
        for (int index = list.gap + 1; index < kListEntries; ++index)
            if (list.entries[index] == dn) {
                any = true;
                PrintFormat("    in %ls%d, but after the gap at %ls%d: never read\n", list.name, index, list.name,
                            list.gap);
            }
        if (!any)
            PrintFormat("    not in %ls\n", list.name);
    }

    StoredList admin_, user_;
    std::string typed_; // the name as the search is made for it, UTF-8

    Schema schema_;
    unsigned long nesting_;
    bool memberOf_; // the direct groups are the entry's member_of values
    // All four are for ShowWalk and start again with SessionOpened. direct_ leaves out nested
    // groups and the primary group, groups_ leaves out none, and lastCode_ is the result of the
    // search at level deepest_.
    unsigned long direct_ = 0, groups_ = 0, deepest_ = 0, lastCode_ = 0;
    bool token_; // ad with ad_groups token
    std::map<unsigned long, unsigned long> found_; // level: the new groups it found
    // Set once the summary is printed, since PasswordChecked and RunExplain both ask for it.
    bool walkShown_ = false;
    bool anonymous_ = true;

    AccountSearches names_; // the searches the name typed makes, as the cache is looked up by
    OfflineSettings offline_;
    DirectoryIdentity directory_;
    // Means something once `cached` is true; until then the 0 does not say that the entry is used
    // up.
    DWORD attemptsLeft_ = 0;
    // Valid only when `missed` is true; the initial value is just a placeholder until
    // OfflineEntryMissed is called.
    OfflineMiss miss_ = OfflineMiss::NoEntry;
    bool serversShown_ = false;
};

// "stored as REG_DWORD, 4 bytes, which Corvane does not read (every logon is refused)"
void PrintUnread(const SettingsReader &settings, const WCHAR *name)
{
    const StoredSetting stored = settings.Describe(name);
    PrintFormat("%s, which Corvane does not read (every logon is refused)\n",
                StoredAs(stored.type, stored.bytes).c_str());
}

// A setting's text as the plug-in's reader reads it, and what stands for it where it is not set.
void PrintSetting(const SettingsReader &settings, const wchar_t *name, const DirectoryLayout *layout)
{
    PrintFormat("  %ls: ", name);
    WideText text;
    // ReadText has three outcomes, and each is printed differently: false for a type that is not
    // read, true with no text for a setting that is not there, and true with text for a value.
    if (!settings.ReadText(name, text)) {
        PrintUnread(settings, name);
        return;
    }
    if (text) {
        PrintWide(text.get());
        PrintLine(IsExactText(text.get()) ? "" : " (not exact UTF-16: it holds half of a surrogate pair)");
        return;
    }
    // The usual name depends on the schema. With a null layout, which means that the layout's
    // settings were not understood, the line just says "not set".
    const WCHAR *usual = layout ? UsualAttribute(layout->schema, name) : nullptr;
    if (usual) {
        Print("not set (");
        PrintWide(usual);
        PrintFormat(", the usual name under %s)\n", SchemaName(layout->schema));
    } else if (layout && layout->schema == Schema::Ad && wcscmp(name, L"groupAttribute") == 0) {
        PrintLine(layout->adGroups == AdGroups::Token ? "not set (the primary group among the user's tokenGroups)"
                                                      : "not set (the primary group by objectSid and primaryGroupID)");
    } else {
        PrintLine("not set");
    }
}

// The layout's own settings, and which of them the schema reads.
void PrintLayout(const SettingsReader &settings, const DirectoryLayout *layout)
{
    // One setting that is not understood makes the whole layout unusable, so none of the five is
    // shown with a value.
    if (!layout) {
        PrintLine("  schema, nesting, member_of, domain, ad_groups: one is not understood (every logon is refused)");
        return;
    }
    const char *schema = SchemaName(layout->schema);
    WideText stored;
    settings.ReadText(L"schema", stored);
    Print("  schema: ");
    // The stored text itself is printed, not the name SchemaName has for it. That name stands in
    // where nothing is stored.
    if (stored)
        PrintWide(stored.get());
    PrintFormat("%s\n", stored ? "" : (std::string(schema) + " (not set)").c_str());
    const bool bis = layout->schema == Schema::Rfc2307bis;
    PrintFormat("  nesting: %lu levels%s\n", static_cast<unsigned long>(layout->nesting), bis ? "" : " (not read)");
    // Pairs each setting with the one schema that uses it. A domain stored under rfc2307 is still
    // printed, with "(not read)" behind it, so that a value without effect is noticed.
    for (const auto &[name, text, readBy] : {std::make_tuple(L"member_of", layout->MemberOf(), Schema::Rfc2307bis),
                                             std::make_tuple(L"domain", layout->Domains(), Schema::Ad)}) {
        PrintFormat("  %ls: ", name);
        PrintWide(text ? text : L"not set");
        PrintLine(text && layout->schema != readBy ? " (not read)" : "");
    }
    PrintFormat("  ad_groups: %s%s\n", layout->adGroups == AdGroups::Token ? "token" : "in_chain",
                layout->schema == Schema::Ad ? "" : " (not read)");
}

// The offline cache's settings, as the logon reads them.
void PrintOfflineSettings(const SettingsReader &settings)
{
    OfflineSettings offline;
    // The order counts: the numbers are printed only after the read has succeeded and days is not
    // 0. On() then tells whether they add up to a working cache.
    if (!ReadOfflineSettings(settings, offline))
        PrintLine("  offline_days, offline_users, offline_attempts: one is not understood (every logon is refused)");
    else if (!offline.days)
        PrintLine("  offline_days: not set (no offline cache)");
    else
        PrintFormat("  offline_days: %lu, offline_users: %lu, offline_attempts: %lu%s\n",
                    static_cast<unsigned long>(offline.days), static_cast<unsigned long>(offline.users),
                    static_cast<unsigned long>(offline.attempts),
                    offline.On() ? "" : " (no cached logon: nothing is written or read)");
}

// The decision on a logon the cache decided and refused.
void PrintCachedRefusal(const ExplainingObserver &observer)
{
    // The password comes last because it is not the reason in the cases above: with no group in a
    // list, or no attempts left, the right password would be refused as well. firstMatch is filled
    // whenever listed is true, so the later lines can quote it.
    if (!observer.listed)
        PrintLine("decision: refused by the cached entry: none of its groups is in either list as they stand today");
    else if (!observer.AttemptsLeft())
        PrintFormat("decision: refused by the cached entry: %s, but it allows no more wrong passwords until the user's "
                    "next online logon\n",
                    observer.firstMatch.c_str());
    else if (observer.passwordChecked && !observer.passwordAccepted)
        PrintFormat("decision: refused by the cached entry: %s, but the password does not match its verifier\n",
                    observer.firstMatch.c_str());
    else
        PrintLine("decision: refused by the cached entry");
}

// The decision on a logon the plug-in refused, and why, from what the observer heard.
void PrintRefusal(const ExplainingObserver &observer, const SessionRefusal &refusal, const WCHAR *password)
{
    // The cases follow the logon's own order, from the name to the entry, the groups and the
    // password, and each relies on the ones before being false. From the missing password on,
    // listed is true and firstMatch can be quoted. The unreadable list entry comes after the
    // password, as it explains a refusal that nothing earlier does. What is left is a request that
    // failed on the way.
    const std::wstring unreadEntry = observer.UnreadableListEntry();
    if (refusal.refusedAsLogon)
        PrintFormat("decision: refused: nothing was asked: %s\n", refusal.why.c_str());
    else if (observer.entriesMatched > 1)
        PrintFormat("decision: refused: %lu entries hold this name: none is known to be the user's\n",
                    static_cast<unsigned long>(observer.entriesMatched));
    else if (observer.namesAnotherDomain)
        PrintLine("decision: refused: the name names another domain: no search sent");
    else if (!observer.userFound)
        PrintLine("decision: refused: no user entry was found for this name");
    else if (!observer.listed)
        PrintLine("decision: refused: none of the user's groups is in either list");
    else if (!password || !*password)
        PrintFormat("decision: refused: %s, but no password was given to check\n", observer.firstMatch.c_str());
    else if (observer.passwordChecked && !observer.passwordAccepted)
        PrintFormat("decision: refused: %s, but the directory refused the password%s\n", observer.firstMatch.c_str(),
                    observer.refusedBecause.empty() ? "" : (" (" + observer.refusedBecause + ")").c_str());
    else if (!unreadEntry.empty())
        PrintFormat("decision: refused: %s, but %s is stored as a type Corvane does not read, and a logon that meets "
                    "it decides nothing\n",
                    observer.firstMatch.c_str(), Utf8(unreadEntry.c_str()).c_str());
    else
        PrintLine("decision: refused: a request ran out of time or the server went away");
}

} // namespace

// Returns 0 for allowed, 1 for refused and 2 for an error. `password` may be null or empty: the
// groups are still looked up, and the decision then says that there was no password to check.
int RunExplain(const WCHAR *userName, const WCHAR *password)
{
    // The tool's own reading of the key, by the plug-in's readers; the decision makes its own.
    const SettingsReader settings = SettingsReader::Open(false);
    DirectoryLayout layout;
    // When false, the printers below get a null layout, and word nothing by a schema that may not
    // be the one meant.
    const bool understood = ReadDirectoryLayout(settings, layout);
    PrintLine("settings, as Corvane reads them:");
    for (const wchar_t *name : {L"server", L"port", L"tls", L"base_dn", L"filter", L"user_container",
                                L"user_attribute", L"groupAttribute", L"bind_dn"})
        PrintSetting(settings, name, understood ? &layout : nullptr);
    PrintLayout(settings, understood ? &layout : nullptr);
    PrintOfflineSettings(settings);
    DWORD timeout = 0;
    if (settings.ReadNumber(L"timeout", kDefaultTimeoutSeconds, timeout)) {
        PrintFormat("  timeout: %lu s\n", timeout);
    } else {
        Print("  timeout: ");
        PrintUnread(settings, L"timeout");
    }
    PrintFormat("  required: %s\n", settings.ReadFlag(L"required") ? "1" : "not set (or not 1)");
    PrintFormat("  search account password: %s\n", IsBindPasswordStored(settings) ? "stored" : "not stored");

    // Reads both group lists while it is constructed, so they can be printed before the logon
    // starts.
    ExplainingObserver observer(settings, layout, userName);
    PrintLine("group lists:");
    observer.PrintLists();

    PrintLine("logon:");
    // A logon that no server answers reads the offline store, which only SYSTEM can read but for
    // these privileges. Without them the store reads as unreadable, which explain then says.
    OfflineSettings offline;
    // Has to happen before DecideLogon, which may read the store in this same process. MissReason
    // reads it once more afterwards and needs the privileges too.
    if (ReadOfflineSettings(settings, offline) && offline.On())
        EnableStorePrivileges();
    // Zeroed because a null errorText is how a decision is told from an error.
    LoginInfo info{};
    const bool allowed = DecideLogon(userName, password, &info, &observer);
    SessionSettings before;
    // DecideLogon hands back an error text and no cause, so the session settings are read here as
    // well, to tell settings that open no session from servers that did not answer.
    const SessionRefusal refusal = ReadSessionSettings(settings, before);
    if (info.errorText) {
        // The text belongs to the caller and is freed unread: that it is there marks the error,
        // and the wording is printed from what the observer heard.
        GlobalFree(info.errorText);
        if (refusal && !refusal.refusedAsLogon) {
            PrintFormat("decision: error: Error connecting to server (no server was asked: %s)\n",
                        refusal.why.c_str());
            return 2;
        }
        // Prints the servers unless OfflineEntryUsed already has. The answer chooses between the
        // two last lines below.
        const bool accountRefused = observer.ShowServers();
        if (observer.missed)
            PrintFormat("  offline cache: %s: the connection error stands\n", observer.MissedBecause().c_str());
        else if (observer.cached)
            PrintFormat("  offline cache: the user's entry was found, but %s is stored as a type Corvane does not "
                        "read, and a logon that meets it decides nothing: the connection error stands\n",
                        observer.UnreadableListEntry().empty() ? "a setting"
                                                               : Utf8(observer.UnreadableListEntry().c_str()).c_str());
        PrintLine(accountRefused ? "decision: error: Error connecting to server (the search account's bind was "
                                   "refused: no other server is asked with the same password)"
                                 : "decision: error: Error connecting to server (no server completed the session's "
                                   "bind)");
        return 2;
    }
    observer.ShowWalk(); // where no password was checked after the groups
    // Taken before the online outcomes, because their reasons speak of searches and of a directory
    // that refused, and here no server was part of the decision.
    if (observer.cached) {
        if (!allowed) {
            PrintCachedRefusal(observer);
            return 1;
        }
        PrintFormat("decision: allowed%s by the cached entry, no server answering: %s\n",
                    info.isAdmin ? " as an administrator" : "", observer.firstMatch.c_str());
        return 0;
    }
    if (allowed) {
        PrintFormat("decision: allowed%s: %s\n", info.isAdmin ? " as an administrator" : "", observer.firstMatch.c_str());
        return 0;
    }
    PrintRefusal(observer, refusal, password);
    return 1;
}
