// The store's file: "CORVSTOR", version (4 bytes), the DPAPI blob's length (4), the blob, and a
// SHA-256 of all before it (32). Wine's DPAPI opens a blob with some of its header bytes changed
// or bytes appended, to the same clear text; the frame's own hash makes any byte changed, cut or
// added refuse the store there as on Windows.
#include "offline_store.h"

#include "machine_protection.h"
#include "offline_store_folder.h"
#include "sha256.h"

#include <stddef.h>
#include <string.h>

namespace {

const char kFileMagic[8] = {'C', 'O', 'R', 'V', 'S', 'T', 'O', 'R'};
constexpr DWORD kFileVersion = 1;
const WCHAR kBlobDescription[] = L"Corvane offline logons";

struct FileHeader {
    char magic[sizeof kFileMagic];
    DWORD version;
    DWORD blobBytes;
};
static_assert(sizeof(FileHeader) == 16, "the header's bytes, as the file holds them");

// A reader holds the store open for the milliseconds of its read; the move over it is refused
// meanwhile, on Windows as under Wine, and tried again for up to a second.
constexpr DWORD kMoveAttempts = 200;
constexpr DWORD kMoveRetryMs = 5;

// Backup semantics on every open: an elevated corvane-admin that has enabled SeBackupPrivilege
// and SeRestorePrivilege may then read and write the store that only SYSTEM's rights allow;
// without those privileges the flag changes nothing.
constexpr DWORD kOpenFlags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;

bool ReadAll(HANDLE file, const WipedBlock &into)
{
    DWORD done = 0;
    while (done < into.bytes()) {
        DWORD read = 0;
        if (!ReadFile(file, into.data() + done, into.bytes() - done, &read, nullptr) || read == 0)
            return false;
        done += read;
    }
    // Nothing after: the file did not grow since its size was read.
    BYTE more = 0;
    DWORD read = 0;
    return ReadFile(file, &more, 1, &read, nullptr) && read == 0;
}

OfflineStoreState ReadFrame(const BYTE *data, DWORD bytes, OfflineEntries &entries)
{
    // A store cut within its magic is still a store, one that is corrupt.
    if (memcmp(data, kFileMagic, bytes < sizeof kFileMagic ? bytes : sizeof kFileMagic) != 0)
        return OfflineStoreState::Foreign;
    FileHeader header{};
    CopyMemory(&header, data, bytes < sizeof header ? bytes : sizeof header);
    if (bytes >= offsetof(FileHeader, blobBytes) && header.version != kFileVersion)
        return OfflineStoreState::Foreign;
    if (bytes < sizeof header + kSha256Bytes || header.blobBytes != bytes - sizeof header - kSha256Bytes)
        return OfflineStoreState::Corrupt;
    const BYTE *blob = data + sizeof header;
    const BytePiece framed[] = {{&header, sizeof header}, {blob, header.blobBytes}};
    BYTE digest[kSha256Bytes];
    if (!Sha256Of(framed, 2, digest) || memcmp(digest, blob + header.blobBytes, kSha256Bytes) != 0)
        return OfflineStoreState::Corrupt;
    const WipedBlock clear = UnprotectForMachine(blob, header.blobBytes);
    return clear && ParseOfflineEntries(clear.data(), clear.bytes(), entries) ? OfflineStoreState::Read
                                                                               : OfflineStoreState::Corrupt;
}

// The next store, beside the old one: removed again unless it was moved over the old store.
class PendingStore {
public:
    explicit PendingStore(const OfflineStorePaths &paths) : paths_(paths) {}
    ~PendingStore()
    {
        file_.reset();
        if (created_ && !moved_)
            DeleteFileW(paths_.pending);
    }
    PendingStore(const PendingStore &) = delete;
    PendingStore &operator=(const PendingStore &) = delete;

    bool Create()
    {
        // A new file takes the folder's rights now, whatever a killed writer's leftover had.
        if (!DeleteFileW(paths_.pending) && !IsMissingPath(GetLastError()))
            return false;
        file_ = OpenFileHandle(paths_.pending, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | kOpenFlags);
        created_ = file_ != nullptr;
        return created_;
    }
    bool Write(const void *data, DWORD bytes)
    {
        const BYTE *at = static_cast<const BYTE *>(data);
        while (bytes > 0) {
            DWORD written = 0;
            if (!WriteFile(file_.get(), at, bytes, &written, nullptr) || written == 0)
                return false;
            at += written;
            bytes -= written;
        }
        return true;
    }
    // On the disk first, then in the store's place in one step: a writer killed at any point
    // leaves the old store or the new one.
    bool MoveOverStore()
    {
        if (!FlushFileBuffers(file_.get()))
            return false;
        file_.reset();
        for (DWORD attempt = 1;; ++attempt) {
            if (MoveFileExW(paths_.pending, paths_.store, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
                moved_ = true;
                return true;
            }
            const DWORD error = GetLastError();
            if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt == kMoveAttempts)
                return false;
            Sleep(kMoveRetryMs);
        }
    }

private:
    const OfflineStorePaths &paths_;
    FileHandle file_;
    bool created_ = false, moved_ = false;
};

} // namespace

bool OfflineStorePath(WCHAR (&path)[MAX_PATH])
{
    OfflineStorePaths paths;
    if (!GetOfflineStorePaths(paths))
        return false;
    CopyMemory(path, paths.store, sizeof path);
    return true;
}

OfflineStoreState ReadOfflineStore(OfflineEntries &entries)
{
    entries.Clear();
    OfflineStorePaths paths;
    if (!GetOfflineStorePaths(paths))
        return OfflineStoreState::Unreadable;
    switch (CheckStoreFolders(paths)) {
    case FolderCheck::Trusted:
        break;
    case FolderCheck::Missing:
        return OfflineStoreState::Missing;
    case FolderCheck::Untrusted:
        return OfflineStoreState::Untrusted;
    case FolderCheck::Unreadable:
        return OfflineStoreState::Unreadable;
    }
    // Shared for deleting: where the platform lets a rename replace an open file, a writer
    // need not wait for this read.
    FileHandle file = OpenFileHandle(paths.store, GENERIC_READ | READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                     OPEN_EXISTING, kOpenFlags | FILE_FLAG_SEQUENTIAL_SCAN);
    if (!file)
        return IsMissingPath(GetLastError()) ? OfflineStoreState::Missing : OfflineStoreState::Unreadable;
    if (!IsTrustedObject(file.get(), false))
        return OfflineStoreState::Untrusted;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size))
        return OfflineStoreState::Unreadable;
    if (size.QuadPart > kMaxOfflineStoreBytes)
        return OfflineStoreState::TooLarge;
    const WipedBlock bytes = WipedBlock::Allocate(static_cast<DWORD>(size.QuadPart));
    if (!bytes || !ReadAll(file.get(), bytes))
        return OfflineStoreState::Unreadable;
    file.reset(); // closed before the checks, so that no writer waits for them
    return ReadFrame(bytes.data(), bytes.bytes(), entries);
}

bool WriteOfflineStore(const OfflineEntries &entries)
{
    OfflineStorePaths paths;
    OfflineBytes clear;
    if (!GetOfflineStorePaths(paths) || !SerializeOfflineEntries(entries, clear))
        return false;
    const WipedBlock blob = ProtectForMachine(clear.data(), clear.bytes(), kBlobDescription);
    clear = OfflineBytes(); // wiped now: only the blob is written
    if (!blob || blob.bytes() > kMaxOfflineStoreBytes - sizeof(FileHeader) - kSha256Bytes)
        return false;
    FileHeader header{};
    CopyMemory(header.magic, kFileMagic, sizeof kFileMagic);
    header.version = kFileVersion;
    header.blobBytes = blob.bytes();
    const BytePiece framed[] = {{&header, sizeof header}, {blob.data(), blob.bytes()}};
    BYTE digest[kSha256Bytes];
    if (!Sha256Of(framed, 2, digest) || !PrepareStoreFolders(paths))
        return false;
    PendingStore pending(paths);
    return pending.Create() && pending.Write(&header, sizeof header) && pending.Write(blob.data(), blob.bytes()) &&
           pending.Write(digest, sizeof digest) && pending.MoveOverStore();
}
