// Prints a file's or folder's access list as Windows reads it back (GetNamedSecurityInfoW), in
// SDDL: "D:" with "P" when it inherits nothing from its parent, then its entries.
//   dacl_text PATH
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <stdio.h>

#include <memory>

namespace {

struct LocalFreer {
    void operator()(void *block) const { LocalFree(block); }
};

} // namespace

int wmain(int argc, WCHAR **argv)
{
    if (argc != 2) {
        fputs("usage: dacl_text PATH\n", stderr);
        return 2;
    }
    PSECURITY_DESCRIPTOR rawDescriptor = nullptr;
    const DWORD status = GetNamedSecurityInfoW(argv[1], SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                               nullptr, nullptr, nullptr, &rawDescriptor);
    if (status != ERROR_SUCCESS) {
        fprintf(stderr, "dacl_text: GetNamedSecurityInfoW failed, error %lu\n", status);
        return 1;
    }
    std::unique_ptr<void, LocalFreer> descriptor(rawDescriptor);
    LPWSTR rawText = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.get(), SDDL_REVISION_1,
                                                              DACL_SECURITY_INFORMATION, &rawText, nullptr)) {
        fprintf(stderr, "dacl_text: no SDDL, error %lu\n", GetLastError());
        return 1;
    }
    std::unique_ptr<WCHAR, LocalFreer> text(rawText);
    // SDDL is ASCII; a plain line end, so that the shell compares what it reads without a CR.
    printf("%ls\n", text.get());
    return 0;
}
