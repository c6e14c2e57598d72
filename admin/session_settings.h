// What a logon reads before it sends anything, read by the plug-in's own readers and in its order
// (the layout, the search settings, the offline cache's, the connection settings, the search
// account), for the tools that open sessions as a logon does: where the plug-in stops, nothing is
// sent, by them either.
#pragma once

#include "connection_settings.h"
#include "directory_layout.h"
#include "search_account.h"
#include "search_settings.h"
#include "settings.h"

#include <string>

struct SessionSettings {
    DirectoryLayout layout;
    SearchSettings search;
    ConnectionSettings connection;
    SessionIdentity identity; // the search account's password, as the logon's opening holds it
};

// Where a logon stops before any request, and why.
struct SessionRefusal {
    const WCHAR *setting = nullptr; // none: a logon opens its session with these settings
    std::string what; // said of the setting: "not understood (starttls or ldaps): every logon is refused"
    std::string why;  // the same as a sentence: "tls holds a value Corvane does not understand (starttls or ldaps)"
    // A search setting: the logon is refused as such, not with "Error connecting to server".
    bool refusedAsLogon = false;

    explicit operator bool() const { return setting != nullptr; }
};

SessionRefusal ReadSessionSettings(const SettingsReader &reader, SessionSettings &settings);
