// Where the offline store lies, and whether the folders and the file found there can be trusted
// to hold only what SYSTEM or an administrator wrote.
#pragma once

#include "event_handle.h"

#include <windows.h>

struct OfflineStorePaths {
    WCHAR vendor[MAX_PATH];  // %ProgramData%\Corvane
    WCHAR folder[MAX_PATH];  // %ProgramData%\Corvane\offline
    WCHAR store[MAX_PATH];   // ...\offline\logons.dat
    WCHAR pending[MAX_PATH]; // ...\offline\logons.new: the next store, until it is moved over the old one
};

// The folders' access lists (SDDL), which the plug-in gives them when it makes them and the MSI
// when it installs.
extern const WCHAR kOfflineFolderAccess[];
extern const WCHAR kVendorFolderAccess[];

// False when the platform names no ProgramData folder, or the paths would not fit.
bool GetOfflineStorePaths(OfflineStorePaths &paths);

// A file or folder opened with CreateFileW; empty for INVALID_HANDLE_VALUE.
using FileHandle = EventHandle;
FileHandle OpenFileHandle(const WCHAR *path, DWORD access, DWORD share, DWORD disposition, DWORD flags);

// The error of a path with nothing there: the file, or a folder above it, missing.
inline bool IsMissingPath(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

enum class FolderCheck { Trusted, Missing, Untrusted, Unreadable };

// For a read: both folders there, neither a link, each of a trusted owner (IsTrustedObject).
FolderCheck CheckStoreFolders(const OfflineStorePaths &paths);

// For a write: the folders made when missing and checked, and the store's folder given the
// store's access list, also when it was there before with another.
bool PrepareStoreFolders(const OfflineStorePaths &paths);

// The object is no link (nor, for a file, one of several names of it) and its owner is SYSTEM,
// Administrators or this process's user. Under Wine every object is owned by the prefix's user,
// who is also the process's.
bool IsTrustedObject(HANDLE object, bool directory);
