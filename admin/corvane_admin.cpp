// corvane-admin: what an administrator needs around Corvane, at a console.
//   corvane-admin explain USER         one logon, every step and the reason for the decision; the
//                                      password (optional) from standard input
//   corvane-admin check                the settings, offline and then against the directory
//   corvane-admin set-bind-password    store the search account's password (read from standard
//                                      input, with echo off at a console; never an argument)
#include "check_command.h"
#include "explain_command.h"
#include "read_secret.h"
#include "secret_store.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>

namespace {

enum ExitCode { kDone = 0, kFailed = 1, kUsage = 2 };

const char kUsageText[] =
    "usage: corvane-admin explain USER        one logon, step by step, and why it was decided so;\n"
    "                                         a password, if any, is read from standard input;\n"
    "                                         exit status 0 allowed, 1 refused, 2 error\n"
    "       corvane-admin check               the settings, offline, then against the directory;\n"
    "                                         exit status 0 when nothing is wrong, 1 otherwise\n"
    "       corvane-admin set-bind-password   store the search account's password for bind_dn;\n"
    "                                         the password is read from standard input\n";

} // namespace

int wmain(int argc, WCHAR **argv)
{
    if (argc == 2 && wcscmp(argv[1], L"check") == 0)
        return RunCheck();
    if (argc == 3 && wcscmp(argv[1], L"explain") == 0) {
        // Optional: an empty line, or none, explains the logon without the user's bind.
        WCHAR password[1024] = L"";
        if (!ReadSecretLine(password, 1024, CP_UTF8))
            password[0] = 0;
        const int status = RunExplain(argv[2], password[0] ? password : nullptr);
        SecureZeroMemory(password, sizeof password);
        return status;
    }
    if (argc != 2 || wcscmp(argv[1], L"set-bind-password") != 0) {
        fputs(kUsageText, stderr);
        return kUsage;
    }
    WCHAR password[1024];
    // A pipe brings UTF-8, so that a password beyond the code page can be scripted.
    if (!ReadSecretLine(password, 1024, CP_UTF8) || !password[0]) {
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
