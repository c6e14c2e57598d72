// Tables of logons against a real directory: each row's result, flag, and the requests that
// reached the server, as its log shows them (request_trail.h).
#pragma once

#include "corvane_plugin.h"
#include "request_trail.h"

#include <string>
#include <vector>

struct LogonRow {
    const char *what;
    std::wstring user;
    std::wstring password;
    int result;
    bool admin;
    std::vector<std::string> requests; // shorthand: @user, #group (TrailNames)
};

// Runs each row through the plug-in and compares; `opening` are the requests every logon starts
// with (a search account's bind), `server` names the server in failure messages.
void ExpectLogonRows(CorvanePlugin &plugin, SlapdLog &log, const TrailNames &names,
                     const std::vector<std::string> &opening, const std::vector<LogonRow> &rows, const char *server);
