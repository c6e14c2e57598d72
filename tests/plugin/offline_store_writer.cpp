// The offline store's tests' second process: it writes the store while the test kills it, and
// takes the store's lock from outside the test's process.
//   offline_store_writer write-loop     writes generation after generation, each under the lock,
//                                       from the one after the store's own, until killed (or 60 s)
//   offline_store_writer add NAME N     adds N entries NAME0.. one at a time, each a read, an add
//                                       and a write under the lock; exit code 0 when all were written
//   offline_store_writer hold-lock      takes the lock and keeps it until killed (or 60 s)
#include "offline_store.h"
#include "offline_test_entries.h"

#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>

namespace {

constexpr DWORD kLockWaitMs = 30000;
constexpr ULONGLONG kLongestRunMs = 60000;

int WriteLoop()
{
    auto entries = std::make_unique<OfflineEntries>();
    ReadOfflineStore(*entries);
    const ULONGLONG start = GetTickCount64();
    for (ULONG k = GenerationOf(*entries) + 1; GetTickCount64() - start < kLongestRunMs; ++k) {
        FillGeneration(*entries, k);
        OfflineStoreLock lock = OfflineStoreLock::Take(kLockWaitMs);
        if (!lock || !WriteOfflineStore(*entries))
            return 1;
    }
    return 0;
}

int Add(const std::wstring &name, int count)
{
    auto entries = std::make_unique<OfflineEntries>();
    for (int i = 0; i < count; ++i) {
        OfflineStoreLock lock = OfflineStoreLock::Take(kLockWaitMs);
        if (!lock)
            return 1;
        const OfflineStoreState state = ReadOfflineStore(*entries);
        if ((state != OfflineStoreState::Read && state != OfflineStoreState::Missing) ||
            !entries->Add(TestEntry(name + std::to_wstring(i), 2, i + 1)) || !WriteOfflineStore(*entries))
            return 1;
    }
    return 0;
}

int HoldLock()
{
    OfflineStoreLock lock = OfflineStoreLock::Take(kLockWaitMs);
    if (!lock)
        return 1;
    Sleep(static_cast<DWORD>(kLongestRunMs));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && strcmp(argv[1], "write-loop") == 0)
        return WriteLoop();
    if (argc == 4 && strcmp(argv[1], "add") == 0) {
        const std::string name = argv[2];
        return Add(std::wstring(name.begin(), name.end()), atoi(argv[3]));
    }
    if (argc == 2 && strcmp(argv[1], "hold-lock") == 0)
        return HoldLock();
    return 2;
}
