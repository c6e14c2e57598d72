// What one logon did, step by step, for corvane-admin explain. The plug-in itself passes none:
// it writes no log and shows nothing.
#pragma once

#include <windows.h>

class LogonObserver {
public:
    virtual ~LogonObserver() = default;
    // The server that completed the session's opening bind, and how it was reached.
    virtual void SessionOpened(const char *host, const char *transport) = 0;
    // One search as it was sent, with the server's result code.
    virtual void Searched(const char *what, const char *base, const char *filter, char **attributes, ULONG code) = 0;
    virtual void UserEntry(const WCHAR *userDn) = 0;
    // The first value of the group attribute; none when the entry has none or it is not exact.
    virtual void GroupValue(const char *value) = 0;
    // One group DN put to both lists: the index of its entry in each, or -1.
    virtual void Compared(const char *how, const WCHAR *groupDn, int adminIndex, int userIndex) = 0;
    virtual void PasswordChecked(bool accepted) = 0;
};
