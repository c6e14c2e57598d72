/*
 * Prints where the settings are read from, lists and checks them offline, and goes on to the
 * directory if they would open a session. All checks write into one CheckReport, and its count of
 * problems decides the last line and the exit status. A single SettingsReader serves the whole
 * run, so asking it at the end whether the key changed covers the reads made before.
 */
#include "check_command.h"

#include "check_report.h"
#include "check_run.h"
#include "live_checks.h"
#include "offline_checks.h"
#include "print_text.h"
#include "registry_listing.h"
#include "session_settings.h"
#include "settings.h"

#include <wchar.h>

#include <string>

int RunCheck()
{
    CheckReport report;
    // One reading of the key for the whole check, as a logon has: it also tells whether the key
    // changed while it was read.
    const SettingsReader settings = SettingsReader::Open();
    const std::wstring key = std::wstring(L"HKLM\\") + kSettingsKeyPath;
    Print("settings read from ");
    PrintWide(key.c_str());
    PrintLine(" (the 32-bit view, as Corvane reads them)");
    if (OnWow64()) {
        Print("  on this 64-bit Windows, the 64-bit regedit shows them as HKLM\\SOFTWARE\\WOW6432Node\\");
        // Skips the leading "SOFTWARE\", already printed with WOW6432Node behind it;
        // kSettingsKeyPath must therefore start with that word.
        PrintWide(kSettingsKeyPath + wcslen(L"SOFTWARE\\"));
        PrintLine("");
    }
    PrintLine("offline:");
    const RegistryListing listing = ListSettingsValues(settings.get());
    ReportListing(listing, report);
    CheckOtherView(listing.values, report);
    if (!listing.keyFound) {
        report.Problem(key, "the settings key does not exist");
    } else {
        // Holds references to settings, listing.values and report, so these must outlive it.
        CheckRun run{settings, listing.values, report};
        CheckOffline(run);
        // Nothing is sent unless a logon would send it: the plug-in's own reading decides.
        SessionSettings session;
        const SessionRefusal refusal = ReadSessionSettings(settings, session);
        // A setting the offline checks already complained about is not counted a second time.
        if (refusal && !report.NamesProblem(refusal.setting))
            report.Problem(refusal.setting, refusal.what);
        PrintLine("live:");
        if (refusal)
            report.Line("  skipped: with the settings above Corvane opens no session");
        else
            CheckLive(run, session);
    }
    if (settings.Changed())
        report.Warning(key, "the settings changed while check read them: what it says may mix two states: run it "
                            "again");
    const int problems = report.Problems();
    if (problems)
        PrintLine((std::to_string(problems) + (problems == 1 ? " problem" : " problems")).c_str());
    else
        PrintLine("no problems");
    // The count itself is not returned, as an exit status of 2 or more would break the tool's rule
    // of 0 or 1.
    return problems ? 1 : 0;
}
