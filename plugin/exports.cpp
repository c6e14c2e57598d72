// The seven exports the logon host calls by name, and the library's entry point.
#include "corvane.h"

#include "about_text.h"
#include "settings.h"
#include "logon_decision.h"

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

extern "C" {

int __cdecl UserLogin(const WCHAR *userName, const WCHAR *password, LoginInfo *info)
{
    return DecideLogon(userName, password, info, nullptr, OfflineUse::Update) ? 1 : 0;
}

int __cdecl IsRequired(void)
{
    return SettingsReader::Open(false).ReadFlag(L"required") ? 1 : 0;
}

const WCHAR *__cdecl AboutPlugin(void)
{
    return kAboutText;
}

int __cdecl ChangeUserPassword(void)
{
    return 1;
}

void __cdecl ChangePluginSettings(void) {}
void __cdecl LoginHook(void) {}
void __cdecl LogoutHook(void) {}

} // extern "C"
