/*
 * Turns the diagnostic text of a refused bind into advice: the text is searched for "data ", the
 * word behind it is compared with a fixed table of codes, and the row that matches is returned by
 * value. Its pointers go to string literals, so the caller frees nothing. An empty AccountRefusal,
 * false as a bool, stands for a null text or one with no code from the table.
 */
#include "account_refusal.h"

#include <wchar.h>

namespace {

// Columns follow the struct's fields: data, reason, fix, password, userFix. Codes must be in lower
// case, as MatchesData folds the text's letters and not the table's.
const AccountRefusal kRefusals[] = {
    {"52e", "the password is wrong, or the name is no account (Active Directory says the same of both)",
     "run corvane-admin set-bind-password with the account's password, and check bind_dn", true,
     "the user types the password again"},
    {"525", "bind_dn names no account", "set bind_dn to the account's DN or user principal name", false,
     "the user's entry is no account the directory binds as"},
    {"775", "the account is locked out",
     "unlock it in the directory (Active Directory Users and Computers: the account's Account tab, Unlock "
     "account), once the password stored is right (corvane-admin set-bind-password)",
     false, "unlock the account in the directory, or wait for the domain's lockout duration to pass"},
    {"533", "the account is disabled", "enable it in the directory", false, "enable the account in the directory"},
    {"532", "the account's password has expired",
     "reset it in the directory, store it with corvane-admin set-bind-password, and exempt the account from "
     "expiry (Password never expires)",
     true, "the user changes the password at a machine that can, or an administrator resets it"},
    {"701", "the account has expired", "clear its expiry date in the directory (Account expires: Never)", false,
     "extend or clear the account's expiry date in the directory"},
    {"773", "the account must change its password",
     "set a new one in the directory without \"User must change password at next logon\", and store it with "
     "corvane-admin set-bind-password",
     true,
     "the user changes the password at a machine that can (Ctrl+Alt+Del, Change a password), or an "
     "administrator sets one without \"User must change password at next logon\""},
};

// "data 775" at `text`, as one word of hex digits ended by a comma, a blank or the text's end.
bool MatchesData(const WCHAR *text, const char *data)
{
    // A text that ends early stops the loop by itself: its terminator equals no character of the
    // code, so nothing behind it is read.
    size_t i = 0;
    for (; data[i]; ++i) {
        const WCHAR c = text[i] >= L'A' && text[i] <= L'F' ? WCHAR(text[i] - L'A' + L'a') : text[i];
        if (c != static_cast<WCHAR>(data[i]))
            return false;
    }
    // Without this check "data 7750" would pass as 775: after three equal characters text[3] is
    // '0', which ends no word.
    return text[i] == L',' || text[i] == L' ' || text[i] == 0;
}

} // namespace

AccountRefusal ReadAccountRefusal(const WCHAR *serverText)
{
    if (!serverText)
        return {};
    // A "data " followed by something unknown does not end the search, so the same word earlier in
    // the text cannot hide the code. The 5 is the length of "data "; at + 5 is at worst the
    // terminator.
    for (const WCHAR *at = wcsstr(serverText, L"data "); at; at = wcsstr(at + 1, L"data ")) {
        for (const AccountRefusal &refusal : kRefusals)
            if (MatchesData(at + 5, refusal.data))
                return refusal;
    }
    return {};
}
