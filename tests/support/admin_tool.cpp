#include "admin_tool.h"

#include "program_run.h"

#include <gtest/gtest.h>

#include <windows.h>

AdminRun RunAdmin(const std::wstring &arguments, const std::string &input)
{
    const ProgramRun program = RunProgram(L"corvane-admin.exe", arguments, input);
    AdminRun run;
    run.exitCode = program.exitCode;
    // Lines are compared, not line ends: the tool ends its lines with CR LF.
    for (char c : program.output + program.errors)
        if (c != '\r')
            run.output += c;
    return run;
}

void ExpectOutputHolds(const AdminRun &run, const std::vector<std::string> &texts, const std::string &what)
{
    for (const std::string &text : texts) {
        if (!text.empty() && text[0] == '!')
            EXPECT_EQ(run.output.find(text.substr(1)), std::string::npos) << what << ": \"" << text << "\" in\n"
                                                                           << run.output;
        else
            EXPECT_NE(run.output.find(text), std::string::npos) << what << ": no \"" << text << "\" in\n"
                                                                << run.output;
    }
}

std::string Utf8(const std::wstring &text)
{
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                          nullptr, nullptr);
    std::string narrow(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &narrow[0], bytes, nullptr, nullptr);
    return narrow;
}
