#include "program_run.h"

#include "beside_program.h"
#include "file_bytes.h"

#include <windows.h>

#include <thread>

namespace {

SECURITY_ATTRIBUTES g_inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};

// A scratch file, deleted when the holder ends.
class ScratchFile {
public:
    ScratchFile()
    {
        WCHAR dir[MAX_PATH], name[MAX_PATH];
        GetTempPathW(MAX_PATH, dir);
        GetTempFileNameW(dir, L"crv", 0, name);
        path_ = name;
    }
    ~ScratchFile() { DeleteFileW(path_.c_str()); }
    ScratchFile(const ScratchFile &) = delete;
    ScratchFile &operator=(const ScratchFile &) = delete;

    HANDLE Open(DWORD access, DWORD disposition) const
    {
        return CreateFileW(path_.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &g_inherit, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    void Write(const std::string &bytes) const
    {
        HANDLE file = Open(GENERIC_WRITE, CREATE_ALWAYS);
        DWORD done = 0;
        if (!bytes.empty())
            WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
        CloseHandle(file);
    }
    std::string Read() const
    {
        HANDLE file = Open(GENERIC_READ, OPEN_EXISTING);
        std::string bytes = ReadToEnd(file);
        CloseHandle(file);
        return bytes;
    }

private:
    std::wstring path_;
};

constexpr DWORD kDeadlineMs = 60000;
constexpr UINT kTerminatedExitCode = 0xDEAD;

void ReadAll(HANDLE from, std::string &into)
{
    char buffer[4096];
    DWORD done = 0;
    while (ReadFile(from, buffer, sizeof buffer, &done, nullptr) && done > 0 && into.size() < (1u << 20))
        into.append(buffer, done);
}

} // namespace

ProgramRun RunProgram(const std::wstring &program, const std::wstring &arguments, const std::string &input,
                      StreamKind inputKind, StreamKind outputKind)
{
    ProgramRun run;
    ScratchFile inputFile, outputFile, errorFile;
    HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr;
    if (inputKind == StreamKind::kPipe) {
        CreatePipe(&inRead, &inWrite, &g_inherit, 0);
        SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    } else {
        inputFile.Write(input);
        inRead = inputFile.Open(GENERIC_READ, OPEN_EXISTING);
    }
    if (outputKind == StreamKind::kPipe) {
        CreatePipe(&outRead, &outWrite, &g_inherit, 0);
        SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    } else {
        outWrite = outputFile.Open(GENERIC_WRITE, CREATE_ALWAYS);
    }
    // Standard error into a file of its own, so that neither stream can fill up and stall the other.
    HANDLE errWrite = errorFile.Open(GENERIC_WRITE, CREATE_ALWAYS);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    std::wstring command = L"\"" + BesideThisProgram(program.c_str()) + L"\" " + arguments;
    PROCESS_INFORMATION process{};
    const BOOL started =
        CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    CloseHandle(inRead);
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    // The input from a thread of its own: a program that stops reading early must not stall us.
    std::thread writer;
    if (inWrite)
        writer = std::thread([inWrite, &input] {
            DWORD done = 0;
            if (!input.empty())
                WriteFile(inWrite, input.data(), static_cast<DWORD>(input.size()), &done, nullptr);
            CloseHandle(inWrite);
        });
    // The output is read on a thread of its own too, so that the wait below keeps its deadline
    // whatever the program does; a program past it is ended, which ends its pipe.
    std::thread reader;
    if (outRead)
        reader = std::thread([outRead, &run] { ReadAll(outRead, run.output); });
    bool overran = false;
    if (started) {
        overran = WaitForSingleObject(process.hProcess, kDeadlineMs) != WAIT_OBJECT_0;
        if (overran) {
            TerminateProcess(process.hProcess, kTerminatedExitCode);
            WaitForSingleObject(process.hProcess, INFINITE);
        }
        DWORD code = ~0u;
        GetExitCodeProcess(process.hProcess, &code);
        run.exitCode = code;
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    if (reader.joinable())
        reader.join();
    if (outRead)
        CloseHandle(outRead);
    if (writer.joinable())
        writer.join();
    if (outputKind == StreamKind::kFile)
        run.output = outputFile.Read();
    run.errors = errorFile.Read();
    if (overran)
        run.errors += "\n(ended by the test after " + std::to_string(kDeadlineMs / 1000) + " s)\n";
    return run;
}

std::string Printable(const std::string &bytes)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char c : bytes) {
        if (c == '\n' || c == '\t' || (c >= 0x20 && c < 0x7F)) {
            text += static_cast<char>(c);
        } else if (c != '\r') {
            text += "\\x";
            text += kHex[c >> 4];
            text += kHex[c & 15];
        }
    }
    return text;
}
