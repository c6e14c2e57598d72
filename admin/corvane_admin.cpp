// corvane-admin: what an administrator needs around Corvane, at a console.
//   corvane-admin explain USER         one logon, every step and the reason for the decision; the
//                                      password (optional) from standard input
//   corvane-admin check                the settings, offline and then against the directory
//   corvane-admin set-bind-password    store the search account's password (read from standard
//                                      input, with echo off at a console; never an argument)
//   corvane-admin offline list         the users the offline cache holds
//   corvane-admin offline forget USER  one user's cached entries; --all: the whole store
#include "check_command.h"
#include "explain_command.h"
#include "offline_commands.h"
#include "print_text.h"
#include "read_secret.h"
#include "search_account.h"
#include "secret_store.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <string>

namespace {

enum ExitCode { kDone = 0, kFailed = 1, kUsage = 2 };

const char kUsageText[] =
    "usage: corvane-admin explain USER        one logon, step by step, and why it was decided so;\n"
    "                                         a password, if any, is read from standard input;\n"
    "                                         exit status 0 allowed, 1 refused, 2 error\n"
    "       corvane-admin check               the settings, offline, then against the directory;\n"
    "                                         exit status 0 when nothing is wrong, 1 otherwise\n"
    "       corvane-admin set-bind-password   store the search account's password for bind_dn;\n"
    "                                         the password is read from standard input\n"
    "       corvane-admin offline list        the users the offline cache holds (never a verifier);\n"
    "                                         exit status 0, or 1 when the store is unusable\n"
    "       corvane-admin offline forget USER | --all\n"
    "                                         one user's cached entries, found as a logon finds\n"
    "                                         them, or the whole store; exit status 0 done,\n"
    "                                         1 nothing found or failed\n";

} // namespace

int wmain(int argc, WCHAR **argv)
{
    if (argc == 2 && wcscmp(argv[1], L"check") == 0)
        return RunCheck();
    if (argc == 3 && wcscmp(argv[1], L"offline") == 0 && wcscmp(argv[2], L"list") == 0)
        return RunOfflineList();
    if (argc == 4 && wcscmp(argv[1], L"offline") == 0 && wcscmp(argv[2], L"forget") == 0)
        return wcscmp(argv[3], L"--all") == 0 ? RunOfflineForgetAll() : RunOfflineForget(argv[3]);
    if (argc == 3 && wcscmp(argv[1], L"explain") == 0) {
        // Optional: an empty line, or none, explains the logon without the user's bind; a line
        // that was refused is an error, never a logon without the password.
        SecretLine password;
        const SecretRead read = ReadSecretLine(password);
        if (const char *refusal = SecretRefusal(read)) {
            PrintError((std::string("corvane-admin: ") + refusal + "\n").c_str());
            return kUsage; // explain's error status
        }
        return RunExplain(argv[2], read == SecretRead::kRead ? password.get() : nullptr);
    }
    if (argc != 2 || wcscmp(argv[1], L"set-bind-password") != 0) {
        PrintError(kUsageText);
        return kUsage;
    }
    SecretLine password;
    const SecretRead read = ReadSecretLine(password);
    if (read != SecretRead::kRead) {
        const char *refusal = SecretRefusal(read);
        PrintError((std::string("corvane-admin: ") + (refusal ? refusal : "no password given") + "\n").c_str());
        return kFailed;
    }
    const LONG status = StoreBindPassword(password.get());
    if (status != ERROR_SUCCESS) {
        PrintError(("corvane-admin: the password could not be stored (error " + std::to_string(status) +
                    "); run as an administrator\n").c_str());
        return kFailed;
    }
    PrintFormat("search account password stored (HKLM\\%ls, machine-protected)\n", kSearchAccountKey);
    return kDone;
}
