// A stand-in for the Velmo logon host: loads a plug-in DLL by path, calls its exports, prints the answers.
// The password comes from standard input only; a command line is visible to every user of the machine.
#include "corvane.h"
#include "print_text.h"
#include "read_secret.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <memory>
#include <string>

namespace {

// For `logon`: allowed or refused. The other commands answer kDone when they ran.
enum ExitCode { kAllowed = 0, kDone = 0, kRefused = 1, kError = 2 };

const char kUsage[] =
    "usage: logonhost PLUGIN.dll logon USER       decide a logon; the password is read from standard input\n"
    "       logonhost PLUGIN.dll required         print what IsRequired answers\n"
    "       logonhost PLUGIN.dll about            print what AboutPlugin answers\n"
    "       logonhost PLUGIN.dll hooks            call ChangeUserPassword, ChangePluginSettings, LoginHook, LogoutHook\n"
    "exit status: 0 allowed (or the command succeeded), 1 refused, 2 error\n";

// Lets Module unload the DLL on every return path of wmain; when loading failed, unique_ptr skips
// the deleter, so FreeLibrary never gets null.
struct ModuleFree {
    void operator()(HMODULE module) const { FreeLibrary(module); }
};
using Module = std::unique_ptr<HINSTANCE__, ModuleFree>;

template <typename Fn> Fn Export(HMODULE module, const char *name)
{
    FARPROC address = GetProcAddress(module, name);
    if (!address)
        PrintError(("logonhost: the plug-in has no export " + std::string(name) + "\n").c_str());
    return reinterpret_cast<Fn>(reinterpret_cast<void *>(address));
}


int Logon(HMODULE plugin, const WCHAR *user)
{
    auto userLogin = Export<UserLoginFn>(plugin, "UserLogin");
    if (!userLogin)
        return kError;
    SecretLine password;
    // No line at all logs on with an empty password, which the plug-in refuses.
    if (const char *refusal = SecretRefusal(ReadSecretLine(password))) {
        PrintError((std::string("logonhost: ") + refusal + "\n").c_str());
        return kError;
    }
    LoginInfo info;
    ZeroMemory(&info, sizeof info);
    const int result = userLogin(user, password.get(), &info);

    // One output path for every line, so that the error text lands after its label.
    PrintFormat("result: %d (%s)\n", result, result == 1 ? "allowed" : "refused");
    PrintFormat("isAdmin: %s\n", info.isAdmin ? "set" : "not set");
    Print("errorText: ");
    if (info.errorText) {
        PrintWide(info.errorText);
        GlobalFree(info.errorText); // ours now, as the host's
    } else {
        Print("(none)");
    }
    Print("\n");
    return result == 1 ? kAllowed : kRefused;
}

} // namespace

int wmain(int argc, WCHAR **argv)
{
    if (argc < 3 || (wcscmp(argv[2], L"logon") == 0) != (argc == 4) || argc > 4) {
        PrintError(kUsage);
        return kError;
    }
    Module plugin(LoadLibraryW(argv[1]));
    if (!plugin) {
        const DWORD error = GetLastError();
        PrintError("logonhost: cannot load ");
        PrintErrorWide(argv[1]);
        PrintError((" (error " + std::to_string(error) + ")\n").c_str());
        return kError;
    }
    const WCHAR *command = argv[2];
    if (wcscmp(command, L"logon") == 0)
        return Logon(plugin.get(), argv[3]);
    if (wcscmp(command, L"required") == 0) {
        auto isRequired = Export<IsRequiredFn>(plugin.get(), "IsRequired");
        if (!isRequired)
            return kError;
        PrintFormat("IsRequired: %d\n", isRequired());
        return kDone;
    }
    if (wcscmp(command, L"about") == 0) {
        auto about = Export<AboutPluginFn>(plugin.get(), "AboutPlugin");
        if (!about)
            return kError;
        PrintWide(about());
        Print("\n");
        return kDone;
    }
    if (wcscmp(command, L"hooks") == 0) {
        auto change = Export<ChangeUserPasswordFn>(plugin.get(), "ChangeUserPassword");
        auto settings = Export<PluginHookFn>(plugin.get(), "ChangePluginSettings");
        auto loginHook = Export<PluginHookFn>(plugin.get(), "LoginHook");
        auto logoutHook = Export<PluginHookFn>(plugin.get(), "LogoutHook");
        if (!change || !settings || !loginHook || !logoutHook)
            return kError;
        PrintFormat("ChangeUserPassword: %d\n", change());
        settings();
        loginHook();
        logoutHook();
        PrintLine("ChangePluginSettings, LoginHook, LogoutHook: returned");
        return kDone;
    }
    PrintError(kUsage);
    return kError;
}
