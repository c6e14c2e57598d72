#include "store_privileges.h"

#include "event_handle.h"

#include <windows.h>

namespace {

using TokenHandle = std::unique_ptr<void, HandleCloser>;

} // namespace

// Wine checks no access rights on files and grants every privilege, so the tests cannot tell
// this call from none: it is kept to the three calls Windows needs, and nothing of its own.
bool EnableStorePrivileges()
{
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &raw))
        return false;
    const TokenHandle token(raw);
    // TOKEN_PRIVILEGES declares room for one; the call reads as many as PrivilegeCount says.
    struct {
        DWORD PrivilegeCount;
        LUID_AND_ATTRIBUTES Privileges[2];
    } wanted = {2, {{{0, 0}, SE_PRIVILEGE_ENABLED}, {{0, 0}, SE_PRIVILEGE_ENABLED}}};
    if (!LookupPrivilegeValueW(nullptr, L"SeBackupPrivilege", &wanted.Privileges[0].Luid) ||
        !LookupPrivilegeValueW(nullptr, L"SeRestorePrivilege", &wanted.Privileges[1].Luid))
        return false;
    // Succeeds also when the token holds neither; only the last error says whether both were enabled.
    if (!AdjustTokenPrivileges(token.get(), FALSE, reinterpret_cast<TOKEN_PRIVILEGES *>(&wanted), 0, nullptr,
                               nullptr))
        return false;
    return GetLastError() == ERROR_SUCCESS;
}
