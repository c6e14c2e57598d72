// corvane-admin: what an administrator needs around Corvane, at a console.
//   corvane-admin set-bind-password    store the search account's password (read from standard
//                                      input, with echo off at a console; never an argument)
#include "secret_store.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>

namespace {

enum ExitCode { kDone = 0, kFailed = 1, kUsage = 2 };

const char kUsageText[] =
    "usage: corvane-admin set-bind-password   store the search account's password for bind_dn;\n"
    "                                         the password is read from standard input\n";

// One line of standard input without its line end, echo off at a console; wiped by the caller.
bool ReadSecretLine(WCHAR *text, int units)
{
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    const bool console = GetConsoleMode(input, &mode) != 0;
    if (console) {
        fputs("Password: ", stderr);
        SetConsoleMode(input, mode & ~ENABLE_ECHO_INPUT);
    }
    char line[4096];
    const bool got = fgets(line, sizeof line, stdin) != nullptr;
    if (console) {
        SetConsoleMode(input, mode);
        fputs("\n", stderr);
    }
    if (got)
        line[strcspn(line, "\r\n")] = 0;
    // A pipe brings UTF-8; a console its own code page.
    const bool ok = got && line[0] &&
                    MultiByteToWideChar(console ? GetConsoleCP() : CP_UTF8, 0, line, -1, text, units) != 0;
    SecureZeroMemory(line, sizeof line);
    return ok;
}

} // namespace

int wmain(int argc, WCHAR **argv)
{
    if (argc != 2 || wcscmp(argv[1], L"set-bind-password") != 0) {
        fputs(kUsageText, stderr);
        return kUsage;
    }
    WCHAR password[1024];
    if (!ReadSecretLine(password, 1024)) {
        fputs("corvane-admin: no password given\n", stderr);
        return kFailed;
    }
    const LONG status = StoreBindPassword(password);
    SecureZeroMemory(password, sizeof password);
    if (status != ERROR_SUCCESS) {
        fprintf(stderr, "corvane-admin: the password could not be stored (error %ld); run as an administrator\n",
                status);
        return kFailed;
    }
    puts("search account password stored (HKLM\\SOFTWARE\\Velmo\\Corvane\\Secret, machine-protected)");
    return kDone;
}
