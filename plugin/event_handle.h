// The holder of a kernel object handle (an event): CloseHandle on every path.
#pragma once

#include <windows.h>
#include <memory>

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using EventHandle = std::unique_ptr<void, HandleCloser>;
