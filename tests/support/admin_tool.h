// corvane-admin.exe from beside the test program, as an administrator runs it at a console.
#pragma once

#include <string>

struct AdminRun {
    unsigned long exitCode = ~0ul;
    std::string output; // standard output, then standard error, without CRs
};

// Runs `corvane-admin ARGUMENTS` with `input` on its standard input; ended after 60 s.
AdminRun RunAdmin(const std::wstring &arguments, const std::string &input = "");
