/*
 * Builds the store's paths, opens the folders above it and decides by link state and owner whether
 * what is there may be used. A read passes through CheckStoreFolders, which changes nothing; a
 * write passes through PrepareStoreFolders, which makes and checks the outer folder before the
 * inner one. Both judge each folder through an open handle with IsTrustedObject, so the check
 * applies to the object opened and not to whatever its path names later.
 */
#include "offline_store_folder.h"

#include "local_block.h"

#include <aclapi.h>
#include <shlobj.h>
#include <wchar.h>

#include <memory>

// SYSTEM may do anything; Administrators may list the folder, see the store's access list and
// delete it, but neither read nor write it. Protected: ProgramData's rights for Users stop here.
const WCHAR kOfflineFolderAccess[] = L"D:P(A;OICI;FA;;;SY)(A;;0x1300e1;;;BA)(A;OIIO;0x130080;;;BA)";
// Corvane's folder: no user may make a folder in it first (ProgramData lets Users make folders,
// and their maker owns them).
const WCHAR kVendorFolderAccess[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

namespace {

// SHGetKnownFolderPath allocates its string with the COM task allocator, so delete would be the
// wrong release.
struct CoTaskMemFreer {
    void operator()(void *block) const { CoTaskMemFree(block); }
};

bool Join(WCHAR (&to)[MAX_PATH], const WCHAR *base, const WCHAR *name)
{
    const size_t baseUnits = wcslen(base), nameUnits = wcslen(name);
    // One unit stays free for the terminator: a base of 251 units plus the 8 of "\Corvane" makes
    // 259 and fits, while a base of 252 is refused.
    if (baseUnits + nameUnits >= MAX_PATH)
        return false;
    wmemcpy(to, base, baseUnits);
    wmemcpy(to + baseUnits, name, nameUnits + 1);
    return true;
}

bool IsTrustedOwner(PSID owner)
{
    if (IsWellKnownSid(owner, WinLocalSystemSid) || IsWellKnownSid(owner, WinBuiltinAdministratorsSid))
        return true;
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &rawToken))
        return false;
    EventHandle token(rawToken);
    union {
        TOKEN_USER user;
        // The SID that User.Sid points to lies in this same buffer, behind the struct, hence the
        // extra room for the longest SID.
        BYTE bytes[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    } buffer;
    DWORD bytes = 0;
    return GetTokenInformation(token.get(), TokenUser, &buffer, sizeof buffer, &bytes) &&
           EqualSid(owner, buffer.user.User.Sid);
}

// The folder itself (a link is opened, not followed), and whether it may be trusted.
FolderCheck OpenFolder(const WCHAR *path, DWORD access, FileHandle &folder)
{
    // READ_CONTROL lets the owner be read, FILE_READ_ATTRIBUTES the link and folder flags.
    folder = OpenFileHandle(path, access | READ_CONTROL | FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
    if (!folder)
        return IsMissingPath(GetLastError()) ? FolderCheck::Missing : FolderCheck::Unreadable;
    return IsTrustedObject(folder.get(), true) ? FolderCheck::Trusted : FolderCheck::Untrusted;
}

bool MakeFolder(const WCHAR *path, PSECURITY_DESCRIPTOR descriptor)
{
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    // An existing name passes whatever it is and keeps its own rights; the caller's OpenFolder
    // then refuses a file or a link.
    return CreateDirectoryW(path, &attributes) || GetLastError() == ERROR_ALREADY_EXISTS;
}

} // namespace

bool GetOfflineStorePaths(OfflineStorePaths &paths)
{
    // The known folder, not %ProgramData% of the environment, which whoever starts a process sets.
    PWSTR rawProgramData = nullptr;
    const HRESULT found = SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &rawProgramData);
    std::unique_ptr<WCHAR, CoTaskMemFreer> programData(rawProgramData); // freed on failure too
    return SUCCEEDED(found) && Join(paths.vendor, programData.get(), L"\\Corvane") &&
           Join(paths.folder, paths.vendor, L"\\offline") && Join(paths.store, paths.folder, L"\\logons.dat") &&
           Join(paths.pending, paths.folder, L"\\logons.new");
}

FileHandle OpenFileHandle(const WCHAR *path, DWORD access, DWORD share, DWORD disposition, DWORD flags)
{
    HANDLE file = CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
    // Callers read GetLastError after an empty result, so nothing here may overwrite it.
    return FileHandle(file == INVALID_HANDLE_VALUE ? nullptr : file);
}

FolderCheck CheckStoreFolders(const OfflineStorePaths &paths)
{
    FileHandle vendor, folder;
    const FolderCheck vendorCheck = OpenFolder(paths.vendor, 0, vendor);
    // The inner folder is looked at only below a trusted outer one.
    return vendorCheck != FolderCheck::Trusted ? vendorCheck : OpenFolder(paths.folder, 0, folder);
}

bool PrepareStoreFolders(const OfflineStorePaths &paths)
{
    LocalBlock vendorAccess = SecurityDescriptorOf(kVendorFolderAccess),
               folderAccess = SecurityDescriptorOf(kOfflineFolderAccess);
    FileHandle vendor, folder;
    // WRITE_DAC is asked for on the handle that is checked, so the list below is set on that very
    // folder.
    if (!vendorAccess || !folderAccess || !MakeFolder(paths.vendor, vendorAccess.get()) ||
        OpenFolder(paths.vendor, 0, vendor) != FolderCheck::Trusted || !MakeFolder(paths.folder, folderAccess.get()) ||
        OpenFolder(paths.folder, WRITE_DAC, folder) != FolderCheck::Trusted)
        return false;
    PACL dacl = nullptr;
    BOOL present = FALSE, defaulted = FALSE;
    // dacl points into folderAccess, which must outlive this call. Without the test of present, a
    // null list could be set, which grants everyone full access.
    return GetSecurityDescriptorDacl(folderAccess.get(), &present, &dacl, &defaulted) && present &&
           SetSecurityInfo(folder.get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                           nullptr, nullptr, dacl, nullptr) == ERROR_SUCCESS;
}

bool IsTrustedObject(HANDLE object, bool directory)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(object, &information))
        return false;
    const DWORD attributes = information.dwFileAttributes;
    // A file with a second hard link counts 2 and is refused, since it can be reached by a name
    // outside the folder.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) || ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != directory ||
        (!directory && information.nNumberOfLinks != 1))
        return false;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR rawDescriptor = nullptr;
    if (GetSecurityInfo(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &rawDescriptor) != ERROR_SUCCESS)
        return false;
    // owner points into this block, so it is freed only after the owner is judged.
    LocalBlock descriptor(rawDescriptor);
    return IsTrustedOwner(owner);
}
