// corvane-admin: each listed server opened again as Corvane opens it, and what each one answered.
#pragma once

#include "connection_settings.h"

#include <string>
#include <vector>

struct ServerTrial {
    bool opened = false;        // the session's bind succeeded within the limit
    const WCHAR *setting = L""; // the setting to change, when it did not open
    std::string line;           // "127.0.0.1:389, clear text: ...", in UTF-8
};

// Every server of `settings`, one after another, each within the limit Corvane gives it, also
// past the first that opens. None when bind_dn is set and its password cannot be read (no
// server is asked then).
std::vector<ServerTrial> TryEveryServer(const ConnectionSettings &settings);

// Why no session can be opened before any server is asked, or an empty text: a connection
// setting, a schema setting or a search account's password that every logon stops at.
std::string RefusedBeforeAnyServer();
