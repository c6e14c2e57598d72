#include "corvane_plugin.h"

#include "beside_program.h"

#include <gtest/gtest.h>

namespace {

// The cast to Fn is unchecked: the caller must pair each name with its right type. A null module
// gives a null pointer and a failure for each name.
template <typename Fn> Fn Lookup(HMODULE module, const char *name)
{
    FARPROC address = module ? GetProcAddress(module, name) : nullptr;
    EXPECT_NE(address, nullptr) << "Corvane.dll has no export " << name;
    return reinterpret_cast<Fn>(reinterpret_cast<void *>(address));
}

constexpr unsigned char kPattern = 0xA5;
constexpr size_t kIsAdmin = offsetof(LoginInfo, isAdmin);
constexpr size_t kErrorText = offsetof(LoginInfo, errorText);

} // namespace

bool AwaitCorvaneUnloaded(DWORD ms)
{
    const DWORD start = GetTickCount();
    while (GetModuleHandleW(L"Corvane.dll") && GetTickCount() - start < ms)
        Sleep(50);
    return GetModuleHandleW(L"Corvane.dll") == nullptr;
}

CorvanePlugin::CorvanePlugin() { Load(); }

bool CorvanePlugin::ReloadOnceUnloaded(DWORD ms)
{
    if (module)
        FreeLibrary(module);
    module = nullptr;
    const bool unloaded = AwaitCorvaneUnloaded(ms);
    Load();
    return unloaded;
}

void CorvanePlugin::Load()
{
    module = LoadLibraryW(BesideThisProgram(L"Corvane.dll").c_str());
    EXPECT_NE(module, nullptr) << "cannot load Corvane.dll, error " << GetLastError();
    UserLogin = Lookup<UserLoginFn>(module, "UserLogin");
    IsRequired = Lookup<IsRequiredFn>(module, "IsRequired");
    AboutPlugin = Lookup<AboutPluginFn>(module, "AboutPlugin");
    ChangeUserPassword = Lookup<ChangeUserPasswordFn>(module, "ChangeUserPassword");
    ChangePluginSettings = Lookup<PluginHookFn>(module, "ChangePluginSettings");
    LoginHook = Lookup<PluginHookFn>(module, "LoginHook");
    LogoutHook = Lookup<PluginHookFn>(module, "LogoutHook");
}

CorvanePlugin::~CorvanePlugin()
{
    // A test that frees the library itself must set `module` to null first, as the logon trace
    // does, or it would be released twice.
    if (module)
        FreeLibrary(module);
}

HostRecord::HostRecord() { memset(bytes, kPattern, kBytes); }

// Joins the offsets with commas, as in "4,5"; an empty string means that nothing changed.
std::string HostRecord::ChangedBytes() const
{
    std::string changed;
    for (size_t i = 0; i < kBytes; ++i)
        if (bytes[i] != kPattern)
            changed += (changed.empty() ? "" : ",") + std::to_string(i);
    return changed;
}

LogonOutcome RunLogon(CorvanePlugin &plugin, const std::wstring &user, const std::wstring &password,
                   LONG isAdminBefore)
{
    HostRecord record;
    record.info.isAdmin = isAdminBefore;
    // Still the fill pattern, not a real address: it is only compared and put back, never
    // followed.
    WCHAR *const errorBefore = record.info.errorText;
    LogonOutcome outcome{};
    outcome.result = plugin.UserLogin ? plugin.UserLogin(user.c_str(), password.c_str(), &record.info) : -1;
    outcome.adminSet = record.info.isAdmin != isAdminBefore;
    EXPECT_TRUE(record.info.isAdmin == isAdminBefore || record.info.isAdmin == 1);
    if (record.info.errorText != errorBefore) {
        outcome.errorText = record.info.errorText ? record.info.errorText : L"(null)";
        // Two bytes a character and two for the terminator: the 26 characters of "Error connecting
        // to server" need a block of exactly 54 bytes.
        if (record.info.errorText) {
            // A heap block of exactly the text, ours to free as the host's.
            EXPECT_EQ(GlobalSize(record.info.errorText), 2 * outcome.errorText.size() + 2);
            GlobalFree(record.info.errorText);
        }
    }
    // Put the two fields back to see whether anything else moved.
    record.info.errorText = errorBefore;
    // isAdmin was set by this function as well, so it goes back to the pattern whatever the
    // plug-in did with it.
    memset(record.bytes + kIsAdmin, kPattern, sizeof(LONG));
    outcome.otherChanges = record.ChangedBytes();
    return outcome;
}
