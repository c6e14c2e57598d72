// The real Corvane.dll, loaded by path from beside the test program, the way the host loads it.
#pragma once

#include "corvane.h"

#include <string>

// Waits (at most `ms`) until no module of the process is Corvane.dll, which is once the host has
// let go of it and every opening thread that holds a reference of its own has ended. True when
// none is.
bool AwaitCorvaneUnloaded(DWORD ms);

struct CorvanePlugin {
    CorvanePlugin();
    ~CorvanePlugin();
    CorvanePlugin(const CorvanePlugin &) = delete;
    CorvanePlugin &operator=(const CorvanePlugin &) = delete;

    // Lets go of the DLL and waits (at most `ms`) until the process holds it no more, which is
    // when every opening thread a logon left behind has ended, then loads it again. False when
    // it stayed loaded: the plug-in is loaded again all the same.
    bool ReloadOnceUnloaded(DWORD ms);

    HMODULE module = nullptr;
    UserLoginFn UserLogin = nullptr;
    IsRequiredFn IsRequired = nullptr;
    AboutPluginFn AboutPlugin = nullptr;
    ChangeUserPasswordFn ChangeUserPassword = nullptr;
    PluginHookFn ChangePluginSettings = nullptr;
    PluginHookFn LoginHook = nullptr;
    PluginHookFn LogoutHook = nullptr;

private:
    void Load();
};

// A host record filled with a pattern, so that a test sees every byte the plug-in changed.
struct HostRecord {
    static constexpr size_t kBytes = 128;
    union {
        LoginInfo info;
        unsigned char bytes[kBytes];
    };
    HostRecord();
    // The offsets of the bytes that no longer hold the pattern.
    std::string ChangedBytes() const;
};

struct LogonOutcome {
    int result;
    bool adminSet;            // isAdmin went from 0 to 1
    std::wstring errorText;   // empty when errorText was left alone
    std::string otherChanges; // bytes other than isAdmin and errorText that changed
};

// One logon through UserLogin with a patterned record whose isAdmin starts at `isAdminBefore`.
LogonOutcome RunLogon(CorvanePlugin &plugin, const std::wstring &user, const std::wstring &password,
                   LONG isAdminBefore = 0);
