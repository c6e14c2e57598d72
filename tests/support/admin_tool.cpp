/*
 * Runs the tool as a child process with pipes in place of its console: the input is written and
 * its pipe closed, then the output is read to its end, and only then is the exit code collected. A
 * tool that could not be started leaves exitCode at its initial ~0.
 */
#include "admin_tool.h"

#include "beside_program.h"

#include <windows.h>

AdminRun RunAdmin(const std::wstring &arguments, const std::string &input)
{
    AdminRun run;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr;
    if (!CreatePipe(&inRead, &inWrite, &inherit, 0) || !CreatePipe(&outRead, &outWrite, &inherit, 0))
        return run;
    // The child inherits every inheritable handle, so our ends are taken out: a copy of inWrite in
    // the child would keep its own input from ever ending.
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead;
    startup.hStdOutput = outWrite;
    startup.hStdError = outWrite;
    std::wstring command = L"\"" + BesideThisProgram(L"corvane-admin.exe") + L"\" " + arguments;
    PROCESS_INFORMATION process{};
    const BOOL started =
        CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    // The child has its own copies by now. While ours of outWrite stayed open, the read loop below
    // would never see the end of the output.
    CloseHandle(inRead);
    CloseHandle(outWrite);
    DWORD done = 0;
    if (!input.empty())
        WriteFile(inWrite, input.data(), static_cast<DWORD>(input.size()), &done, nullptr);
    CloseHandle(inWrite);
    char buffer[4096];
    while (ReadFile(outRead, buffer, sizeof buffer, &done, nullptr) && done > 0 && run.output.size() < (1u << 20))
        run.output.append(buffer, done);
    CloseHandle(outRead);
    // Text written through msvcrt ends its lines with CR LF: compare lines, not line ends.
    std::string lines;
    for (char c : run.output)
        if (c != '\r')
            lines += c;
    run.output = lines;
    if (started) {
        WaitForSingleObject(process.hProcess, 60000);
        DWORD code = ~0u;
        GetExitCodeProcess(process.hProcess, &code);
        run.exitCode = code;
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    return run;
}
