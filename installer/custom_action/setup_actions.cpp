// The MSI's custom actions (build-msi.sh puts them in the sequences):
//  - CheckNesting (immediate): sets NestingUnderstood when NESTING is a DWORD in decimal digits,
//    which a condition cannot say: Windows compares condition integers as 32-bit signed numbers.
//  - StoreBindPasswordAction (deferred, as SYSTEM): stores CustomActionData, the search account's
//    password, exactly as corvane-admin set-bind-password does.
//  - ForgetBindPassword (immediate): empties the properties that held the password once the
//    deferred action has its copy, or when the installation is refused.
#include "secret_store.h"

#include <windows.h>
#include <msi.h>
#include <msiquery.h>
#include <wchar.h>

namespace {

// A property's value in a buffer that is wiped before it is released.
class PropertyText {
public:
    PropertyText(MSIHANDLE install, const WCHAR *name)
    {
        DWORD length = 0;
        WCHAR probe[1] = L"";
        if (MsiGetPropertyW(install, name, probe, &length) != ERROR_MORE_DATA)
            return; // empty or unreadable
        capacity_ = length + 1;
        text_ = static_cast<WCHAR *>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, capacity_ * sizeof(WCHAR)));
        if (text_ == nullptr)
            return;
        DWORD size = capacity_;
        if (MsiGetPropertyW(install, name, text_, &size) != ERROR_SUCCESS)
            text_[0] = L'\0';
    }
    ~PropertyText()
    {
        if (text_ == nullptr)
            return;
        SecureZeroMemory(text_, capacity_ * sizeof(WCHAR));
        HeapFree(GetProcessHeap(), 0, text_);
    }
    PropertyText(const PropertyText &) = delete;
    PropertyText &operator=(const PropertyText &) = delete;

    const WCHAR *get() const { return text_ != nullptr ? text_ : L""; }
    bool empty() const { return text_ == nullptr || text_[0] == L'\0'; }

private:
    WCHAR *text_ = nullptr;
    DWORD capacity_ = 0;
};

// A line in the installation's log; never with the password in it.
void Log(MSIHANDLE install, const WCHAR *text)
{
    PMSIHANDLE record = MsiCreateRecord(1);
    MsiRecordSetStringW(record, 0, text);
    MsiProcessMessage(install, INSTALLMESSAGE_INFO, record);
}

} // namespace

extern "C" UINT WINAPI CheckNesting(MSIHANDLE install)
{
    PropertyText nesting(install, L"NESTING");
    // The plug-in reads nesting as a DWORD: every value from 0 to 4294967295.
    unsigned long long value = 0;
    bool understood = !nesting.empty();
    for (const WCHAR *c = nesting.get(); understood && *c != L'\0'; ++c) {
        understood = *c >= L'0' && *c <= L'9';
        value = value * 10 + static_cast<unsigned>(*c - L'0');
        understood = understood && value <= 0xFFFFFFFFull;
    }
    MsiSetPropertyW(install, L"NestingUnderstood", understood ? L"1" : L"");
    return ERROR_SUCCESS;
}

extern "C" UINT WINAPI StoreBindPasswordAction(MSIHANDLE install)
{
    PropertyText password(install, L"CustomActionData");
    // Windows keeps no deferred action's data in the session; Wine keeps it there and writes it
    // into the log at the end unless it is emptied. Windows refuses the call here, harmlessly.
    MsiSetPropertyW(install, L"CustomActionData", L"");
    if (password.empty()) {
        Log(install, L"Corvane: no search account password was given to store.");
        return ERROR_INSTALL_FAILURE;
    }
    const LONG status = StoreBindPassword(password.get());
    if (status != ERROR_SUCCESS) {
        WCHAR line[128];
        swprintf(line, 128, L"Corvane: the search account password could not be stored (error %ld).", status);
        Log(install, line);
        return ERROR_INSTALL_FAILURE;
    }
    Log(install, L"Corvane: the search account password was stored.");
    return ERROR_SUCCESS;
}

extern "C" UINT WINAPI ForgetBindPassword(MSIHANDLE install)
{
    // Both are hidden from Windows Installer's log, but Wine's log lists every property at the end.
    MsiSetPropertyW(install, L"BIND_PASSWORD", L"");
    MsiSetPropertyW(install, L"StoreBindPasswordAction", L"");
    return ERROR_SUCCESS;
}
