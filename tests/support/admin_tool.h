// corvane-admin.exe from beside the test program, as an administrator runs it at a console.
#pragma once

#include <string>
#include <vector>

struct AdminRun {
    unsigned long exitCode = ~0ul;
    std::string output; // standard output, then standard error, without CRs
};

// Runs `corvane-admin ARGUMENTS` with `input` on its standard input; ended after 60 s.
AdminRun RunAdmin(const std::wstring &arguments, const std::string &input = "");

// The texts the run's output must hold, and those it must not ("!" first); `what` names the case.
void ExpectOutputHolds(const AdminRun &run, const std::vector<std::string> &texts, const std::string &what);

// The text in UTF-8, as the tool writes it into a pipe or a file.
std::string Utf8(const std::wstring &text);
