// Blocks the platform hands over from the local heap (security descriptors and the like), each
// released with LocalFree by its one holder.
#pragma once

#include <windows.h>
#include <sddl.h>

#include <memory>

struct LocalFreer {
    void operator()(void *block) const { LocalFree(block); }
};
using LocalBlock = std::unique_ptr<void, LocalFreer>;

// The security descriptor of an SDDL text; empty when the platform refuses the text.
inline LocalBlock SecurityDescriptorOf(const WCHAR *sddl)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr))
        return nullptr;
    return LocalBlock(descriptor);
}
