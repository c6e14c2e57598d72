// The offline logons' folder, [OFFLINEDIR], which build-msi.sh hands to both actions as their
// CustomActionData; both deferred, run as SYSTEM:
//  - LockOfflineFolder: the access lists, which wixl cannot write, of the folder and of Corvane's
//    folder above it, as the plug-in gives them when it makes them itself. Protected: nothing
//    inherited from ProgramData, whose list lets every user read and make folders there.
//  - RemoveOfflineFolder: on uninstall, the store's files and the folder; not when a major
//    upgrade uninstalls the old version first, which RemoveFile cannot tell from an uninstall:
//    every upgrade would forget the cached logons.
#include "action_support.h"
#include "local_block.h"
#include "offline_store_folder.h"

#include <aclapi.h>
#include <msiquery.h>
#include <wchar.h>

#include <memory>

namespace {

struct FindCloser {
    void operator()(HANDLE search) const { FindClose(search); }
};

// The folder from CustomActionData, without the separator a directory property ends in; false
// when none was given or it is too long.
bool OfflineFolder(MSIHANDLE install, WCHAR (&folder)[MAX_PATH])
{
    PropertyText data(install, L"CustomActionData");
    size_t length = wcslen(data.get());
    while (length > 0 && data.get()[length - 1] == L'\\')
        --length;
    if (length == 0 || length >= MAX_PATH)
        return false;
    wmemcpy(folder, data.get(), length);
    folder[length] = L'\0';
    return true;
}

// The folder's access list from SDDL, in place of whatever it had or inherited.
// SetNamedSecurityInfoW rather than SetFileSecurityW: Windows also hands the inheritable entries
// to what the folder holds already (a store kept through an upgrade), replacing what it inherited.
bool SetAccess(MSIHANDLE install, const WCHAR *folder, const WCHAR *sddl)
{
    const LocalBlock descriptor = SecurityDescriptorOf(sddl);
    if (!descriptor) {
        Log(install, L"Corvane: the access list %ls was not understood (error %lu).", sddl, GetLastError());
        return false;
    }
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor.get(), &present, &dacl, &defaulted) || !present) {
        Log(install, L"Corvane: the access list %ls holds no DACL.", sddl);
        return false;
    }
    const DWORD status = SetNamedSecurityInfoW(const_cast<WCHAR *>(folder), SE_FILE_OBJECT,
                                               DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                               nullptr, nullptr, dacl, nullptr);
    if (status != ERROR_SUCCESS) {
        Log(install, L"Corvane: the access list of %ls could not be set (error %lu).", folder, status);
        return false;
    }
    Log(install, L"Corvane: %ls has the access list %ls.", folder, sddl);
    return true;
}

} // namespace

extern "C" UINT WINAPI LockOfflineFolder(MSIHANDLE install)
{
    WCHAR folder[MAX_PATH];
    if (!OfflineFolder(install, folder)) {
        Log(install, L"Corvane: no offline logons' folder was named to protect.");
        return ERROR_INSTALL_FAILURE;
    }
    WCHAR vendor[MAX_PATH];
    wcscpy(vendor, folder);
    WCHAR *const last = wcsrchr(vendor, L'\\');
    if (last == nullptr) {
        Log(install, L"Corvane: %ls lies in no folder of Corvane's.", folder);
        return ERROR_INSTALL_FAILURE;
    }
    *last = L'\0';
    return SetAccess(install, vendor, kVendorFolderAccess) && SetAccess(install, folder, kOfflineFolderAccess)
               ? ERROR_SUCCESS
               : ERROR_INSTALL_FAILURE;
}

extern "C" UINT WINAPI RemoveOfflineFolder(MSIHANDLE install)
{
    // A failed deferred action would roll the whole uninstall back, Corvane.dll included: what
    // cannot be removed (a store a running host holds open) is logged and left.
    WCHAR folder[MAX_PATH];
    if (!OfflineFolder(install, folder)) {
        Log(install, L"Corvane: no offline logons' folder was named to remove.");
        return ERROR_SUCCESS;
    }
    WCHAR path[2 * MAX_PATH];
    swprintf(path, 2 * MAX_PATH, L"%ls\\*", folder);
    WIN32_FIND_DATAW found;
    const HANDLE rawSearch = FindFirstFileW(path, &found);
    if (rawSearch == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (!IsMissingPath(error))
            Log(install, L"Corvane: %ls could not be listed (error %lu).", folder, error);
        return ERROR_SUCCESS;
    }
    std::unique_ptr<void, FindCloser> search(rawSearch);
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            continue; // "." and "..": the store makes no folders
        if (swprintf(path, 2 * MAX_PATH, L"%ls\\%ls", folder, found.cFileName) < 0 || !DeleteFileW(path))
            Log(install, L"Corvane: %ls\\%ls could not be removed (error %lu).", folder, found.cFileName,
                GetLastError());
    } while (FindNextFileW(search.get(), &found));
    search.reset();
    if (!RemoveDirectoryW(folder))
        Log(install, L"Corvane: %ls could not be removed (error %lu).", folder, GetLastError());
    else
        Log(install, L"Corvane: %ls was removed with the offline logons in it.", folder);
    return ERROR_SUCCESS;
}
