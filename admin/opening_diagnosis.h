// corvane-admin: what each server's opening, made by the plug-in's own code, says about the
// settings: for check, which tries every listed server, and for explain, whose logon reports the
// servers it tried.
#pragma once

#include "connection_settings.h"
#include "search_account.h"
#include "server_opening.h"

#include <string>
#include <vector>

struct ServerVerdict {
    bool opened = false;              // the session's bind succeeded within the limit
    const WCHAR *setting = L"server"; // the setting to change, when it did not open
    bool accountRefused = false;      // the search account's bind was refused, now or before
    std::string line;                 // "127.0.0.1:389, clear text: ...", in UTF-8
};

// One opening as the plug-in reported it (LogonObserver::ServerTried). `anonymous`: no bind_dn.
ServerVerdict DiagnoseOpening(const WCHAR *host, const ConnectionSettings &settings, bool anonymous,
                              const ServerOpening &opening);

// Every server of `settings`, opened one after another by the plug-in's OpenOneServer, each with
// the whole of the time a logon gives its first server, also past the first that opens; each
// session is closed again at once.
std::vector<ServerVerdict> TryEveryServer(const ConnectionSettings &settings, const SessionIdentity &identity);
