// What Active Directory says of a refused bind: the "data" code in the diagnostic text of its
// invalidCredentials ("80090308: LdapErr: DSID-0C09042F, comment: AcceptSecurityContext error,
// data 775, v2580"), which Samba's domain controllers send too, worded with what the
// administrator can do about it.
#pragma once

#include <windows.h>

struct AccountRefusal {
    const char *data = nullptr;   // "775"; none: the text names no reason known here
    const char *reason = nullptr; // "the account is locked out"
    const char *fix = nullptr;    // "unlock it in the directory ..."
    bool password = false;        // the stored password is what is wrong
    const char *userFix = nullptr; // the same said of a user's own logon

    explicit operator bool() const { return data != nullptr; }
};

// The text as the server sent it: untrusted, and read no further than its terminator.
AccountRefusal ReadAccountRefusal(const WCHAR *serverText);
