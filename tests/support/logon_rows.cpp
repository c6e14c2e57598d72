/*
 * Replays a table of logons through the plug-in and checks each row twice: first the outcome the
 * plug-in returned, then the requests the server logged meanwhile.
 */
#include "logon_rows.h"

#include <gtest/gtest.h>

void ExpectLogonRows(CorvanePlugin &plugin, SlapdLog &log, const TrailNames &names,
                     const std::vector<std::string> &opening, const std::vector<LogonRow> &rows, const char *server)
{
    for (const LogonRow &row : rows) {
        // The mark comes before the logon, because the trail read below holds only what was logged
        // after it.
        log.Mark();
        const LogonOutcome got = RunLogon(plugin, row.user, row.password);
        EXPECT_EQ(got.result, row.result) << server << ": " << row.what;
        EXPECT_EQ(got.adminSet, row.admin) << server << ": " << row.what;
        EXPECT_EQ(got.errorText, L"") << server << ": " << row.what;
        std::vector<std::string> expected = opening;
        for (const std::string &item : row.requests)
            expected.push_back(names.Expand(item));
        EXPECT_EQ(CompareTrail(expected, AwaitTrail(log, expected.size())), "") << server << ": " << row.what;
    }
}
