// Corvane's face to the logon host: the host's logon record and the seven exports.
#pragma once

#include <windows.h>
#include <stddef.h>

// The host's record. Corvane writes isAdmin and errorText and nothing else; the filler bytes are the
// host's and are never touched. The offsets are those of the host's 32-bit build.
struct LoginInfo {
    BYTE hostBytesBefore[28];
    LONG isAdmin;
    BYTE hostBytesBetween[28];
    // On a connection failure: a GlobalAlloc block the host owns from then on (GlobalFree).
    WCHAR *errorText;
};

static_assert(offsetof(LoginInfo, isAdmin) == 28, "isAdmin must lie at byte 28");
static_assert(offsetof(LoginInfo, errorText) == 60, "errorText must lie at byte 60");
static_assert(sizeof(void *) == 4, "Corvane is a 32-bit plug-in");

extern "C" {
typedef int(__cdecl *UserLoginFn)(const WCHAR *userName, const WCHAR *password, LoginInfo *info);
typedef int(__cdecl *IsRequiredFn)(void);
typedef const WCHAR *(__cdecl *AboutPluginFn)(void);
typedef int(__cdecl *ChangeUserPasswordFn)(void);
typedef void(__cdecl *PluginHookFn)(void);
}
