/*
 * Prints problems and warnings in one form and remembers the setting of each problem. That list
 * serves both the count and NamesProblem, so a setting reported twice must stay in it twice.
 */
#include "check_report.h"

#include "print_text.h"
#include "setting_names.h"

namespace {

void Report(const char *kind, const std::wstring &setting, const std::string &what)
{
    Print(kind);
    PrintWide(setting.c_str());
    Print(": ");
    PrintLine(what.c_str());
}

} // namespace

void CheckReport::Problem(const std::wstring &setting, const std::string &what)
{
    problemSettings_.push_back(setting);
    Report("  problem: ", setting, what);
}

void CheckReport::Warning(const std::wstring &setting, const std::string &what)
{
    Report("  warning: ", setting, what);
}

void CheckReport::Line(const std::string &line) { PrintLine(line.c_str()); }

bool CheckReport::NamesProblem(const std::wstring &setting) const
{
    // Linear, and through SameSettingName, so a name in other letter case still counts as
    // reported.
    for (const std::wstring &named : problemSettings_)
        if (SameSettingName(named.c_str(), setting.c_str()))
            return true;
    return false;
}
