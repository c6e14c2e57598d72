#include "explain_command.h"

#include "corvane.h"
#include "group_lists.h"
#include "logon_decision.h"
#include "logon_observer.h"
#include "print_text.h"
#include "search_account.h"
#include "settings.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <string>
#include <vector>

namespace {

// A list as stored: every index that holds an entry Corvane can read, gaps included.
struct StoredList {
    const wchar_t *name;
    std::vector<std::wstring> entries; // "" where the index reads as none
    int gap = kListEntries;            // the first index that reads as none: the list's end

    explicit StoredList(const wchar_t *listName) : name(listName), entries(kListEntries)
    {
        for (int index = 0; index < kListEntries; ++index) {
            WideText entry = ReadSettingWideText((name + std::to_wstring(index)).c_str());
            if (entry)
                entries[index] = entry.get();
            else if (gap == kListEntries)
                gap = index;
        }
    }
};

// The DN with the blanks after commas and plus signs and around = taken out.
std::wstring WithoutBlanks(const std::wstring &dn)
{
    std::wstring out;
    for (size_t i = 0; i < dn.size(); ++i) {
        if (dn[i] == L' ' && ((!out.empty() && (out.back() == L',' || out.back() == L'+' || out.back() == L'=')) ||
                              (i + 1 < dn.size() && (dn[i + 1] == L'=' || dn[i + 1] == L' '))))
            continue;
        out += dn[i];
    }
    return out;
}

void Line(const char *prefix, const WCHAR *text, const char *suffix = "")
{
    fputs(prefix, stdout);
    PrintWide(text);
    puts(suffix);
}

class ExplainingObserver : public LogonObserver {
public:
    ExplainingObserver() : admin_(L"adminGroup"), user_(L"userGroup") {}

    void SessionOpened(const WCHAR *host, const char *transport) override
    {
        fputs("server that answered: ", stdout);
        PrintWide(host);
        printf(", %s\n", transport);
    }
    void Searched(const char *what, const WCHAR *base, const WCHAR *filter, WCHAR **attributes, ULONG code) override
    {
        printf("search (%s): base \"", what);
        PrintWide(base ? base : L"(none)");
        fputs("\", filter ", stdout);
        PrintWide(filter);
        fputs(", attributes ", stdout);
        if (!attributes || !attributes[0])
            fputs("(all)", stdout);
        for (WCHAR **a = attributes; a && *a; ++a) {
            fputs(a == attributes ? "" : ",", stdout);
            PrintWide(*a);
        }
        printf(" -> result %lu%s\n", code, code == 0 ? " (success)" : "");
    }
    void UserEntry(const WCHAR *userDn, const char *name) override
    {
        Line("  user entry: ", userDn);
        if (name) {
            userFound = true;
            printf("  name in the entry: %s\n", name);
        } else {
            puts("  no value of user_attribute in it equals the name typed (letter case aside): not the user's entry");
        }
    }
    void GroupValue(const char *value) override
    {
        printf("  group value: %s\n", value ? value : "(none: no primary group is looked up)");
    }
    void Compared(const char *how, const WCHAR *groupDn, int adminIndex, int userIndex) override
    {
        Line(strcmp(how, "membership") == 0 ? "  membership: " : "  primary group: ", groupDn);
        for (const auto &match : {std::make_pair(&admin_, adminIndex), std::make_pair(&user_, userIndex)}) {
            if (match.second >= 0) {
                printf("    matches %ls%d\n", match.first->name, match.second);
                if (firstMatch.empty())
                    firstMatch = std::string(how) + " matches " + Narrow(match.first->name) + std::to_string(match.second);
                listed = true;
                admin |= match.first == &admin_;
            } else {
                NearMisses(*match.first, groupDn);
            }
        }
    }
    void PasswordChecked(bool accepted) override
    {
        passwordChecked = true;
        passwordAccepted = accepted;
        printf("bind as the user: %s\n", accepted ? "accepted" : "refused");
    }

    void PrintLists() const
    {
        for (const StoredList *list : {&admin_, &user_}) {
            int count = 0;
            for (int index = 0; index < kListEntries; ++index) {
                if (list->entries[index].empty())
                    continue;
                ++count;
                printf("  %ls%d = ", list->name, index);
                PrintWide(list->entries[index].c_str());
                if (index > list->gap)
                    printf("   (never read: after the gap at %ls%d)", list->name, list->gap);
                puts("");
            }
            if (!count)
                printf("  %ls: no entries\n", list->name);
        }
    }

    bool userFound = false, listed = false, admin = false, passwordChecked = false, passwordAccepted = false;
    std::string firstMatch;

private:
    static std::string Narrow(const wchar_t *text) { return std::string(text, text + wcslen(text)); }

    // The entries read before the list's end that equal the DN but for letter case or blanks.
    static void NearMisses(const StoredList &list, const WCHAR *dn)
    {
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
            printf("    near miss: %ls%d differs only in %s; to match, store exactly: ", list.name, index, why);
            PrintWide(dn);
            puts("");
        }
        if (!any)
            printf("    not in %ls\n", list.name);
    }

    StoredList admin_, user_;
};

void PrintSetting(const wchar_t *name)
{
    printf("  %ls: ", name);
    NarrowText text = ReadSettingText(name);
    puts(text ? text.get() : "not set");
}

} // namespace

int RunExplain(const WCHAR *userName, const WCHAR *password)
{
    puts("settings, as Corvane reads them:");
    for (const wchar_t *name : {L"server", L"port", L"tls", L"base_dn", L"filter", L"user_container",
                                L"user_attribute", L"groupAttribute", L"bind_dn"})
        PrintSetting(name);
    DWORD timeout = 0;
    if (ReadSettingNumber(L"timeout", 15, timeout))
        printf("  timeout: %lu s\n", timeout);
    else
        puts("  timeout: not understood (every logon is refused)");
    printf("  required: %s\n", ReadSettingFlag(L"required") ? "1" : "not set (or not 1)");
    printf("  search account password: %s\n", IsBindPasswordStored() ? "stored" : "not stored");

    ExplainingObserver observer;
    puts("group lists:");
    observer.PrintLists();

    puts("logon:");
    LoginInfo info{};
    const bool allowed = DecideLogon(userName, password, &info, &observer);
    if (info.errorText) {
        Line("decision: error: ", info.errorText, " (no server completed the session's bind)");
        GlobalFree(info.errorText);
        return 2;
    }
    if (allowed) {
        printf("decision: allowed%s: %s\n", info.isAdmin ? " as an administrator" : "", observer.firstMatch.c_str());
        return 0;
    }
    if (!observer.userFound)
        puts("decision: refused: no user entry was found for this name");
    else if (!observer.listed)
        puts("decision: refused: none of the user's groups is in either list");
    else if (!password || !*password)
        printf("decision: refused: %s, but no password was given to check\n", observer.firstMatch.c_str());
    else if (observer.passwordChecked && !observer.passwordAccepted)
        printf("decision: refused: %s, but the directory refused the password\n", observer.firstMatch.c_str());
    else
        puts("decision: refused: a request ran out of time or the server went away");
    return 1;
}
