// What corvane-admin check prints about the settings: problems, which it counts for its exit
// status, and warnings, which it does not. One report per run, passed to each of its checks.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class CheckReport {
public:
    // "  problem: SETTING: WHAT", counted. The setting's name is printed as stored, in any
    // script; `what` is UTF-8.
    void Problem(const std::wstring &setting, const std::string &what);
    // "  warning: SETTING: WHAT": worth knowing, but Corvane works as it is.
    void Warning(const std::wstring &setting, const std::string &what);
    // A line that judges nothing ("  server 127.0.0.1:389, ...").
    void Line(const std::string &line);

    int Problems() const { return static_cast<int>(problemSettings_.size()); }
    // Whether a problem was reported against this setting (its name in any letter case, as the
    // registry compares names): a later check of the same value would only repeat it.
    bool NamesProblem(const std::wstring &setting) const;

private:
    std::vector<std::wstring> problemSettings_; // one per problem
};
