#include "admin_tool.h"

#include "program_run.h"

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
