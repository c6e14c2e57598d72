// The search account's password from the MSI (build-msi.sh puts the actions in the sequences):
//  - StoreBindPasswordAction (deferred, as SYSTEM): stores CustomActionData, the search account's
//    password, exactly as corvane-admin set-bind-password does.
//  - ForgetBindPassword (immediate): empties the properties that held the password once the
//    deferred action has its copy, or when the installation is refused.
#include "action_support.h"
#include "secret_store.h"

#include <msiquery.h>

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
        Log(install, L"Corvane: the search account password could not be stored (error %ld).", status);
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
