// The real Corvane.dll, loaded by path from beside the test program, the way the host loads it.
#pragma once

#include "corvane.h"

#include <string>

struct CorvanePlugin {
    CorvanePlugin();
    ~CorvanePlugin();
    CorvanePlugin(const CorvanePlugin &) = delete;
    CorvanePlugin &operator=(const CorvanePlugin &) = delete;

    HMODULE module = nullptr;
    UserLoginFn UserLogin = nullptr;
    IsRequiredFn IsRequired = nullptr;
    AboutPluginFn AboutPlugin = nullptr;
    ChangeUserPasswordFn ChangeUserPassword = nullptr;
    PluginHookFn ChangePluginSettings = nullptr;
    PluginHookFn LoginHook = nullptr;
    PluginHookFn LogoutHook = nullptr;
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
