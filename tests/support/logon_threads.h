// Logons from several threads of the test at once, as a host that serves many users makes them.
#pragma once

#include "corvane_plugin.h"

#include <stddef.h>

struct LogonTally {
    int logons = 0;
    int allowed = 0;
    int connectionErrors = 0;
    int otherChanges = 0; // logons that changed a byte of the record but isAdmin and errorText
};

// `user` logs on over and over from `threads` threads for about `ms` milliseconds (each thread
// at most 10,000 times), and what the logons came to, summed.
LogonTally LogonsFromThreads(CorvanePlugin &plugin, const wchar_t *user, const wchar_t *password, size_t threads,
                             DWORD ms);
