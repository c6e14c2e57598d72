// The offline store: one file under %ProgramData%\Corvane\offline, which only SYSTEM may read and
// write and Administrators may delete, its contents protected by DPAPI for the machine.
//
// Every change is a read, a change and a write under the store's lock, a named mutex shared by
// every process on the machine (the host, corvane-admin). A write goes to a new file, which is
// flushed and then moved over the old one, so a process killed at any point leaves the old store
// or the new one. A store that is missing, unreadable, of another version, too large, or wrong in
// any byte reads as empty; the next online logon writes a new one.
#pragma once

#include "offline_entry.h"
#include "wiped_block.h"

#include <windows.h>

// The store's lock, held by its holder. Empty when it could not be had within the wait.
class OfflineStoreLock {
public:
    static OfflineStoreLock Take(DWORD waitMs);
    OfflineStoreLock() = default;
    ~OfflineStoreLock();
    OfflineStoreLock(OfflineStoreLock &&other) noexcept;
    OfflineStoreLock &operator=(OfflineStoreLock &&other) noexcept;
    OfflineStoreLock(const OfflineStoreLock &) = delete;
    OfflineStoreLock &operator=(const OfflineStoreLock &) = delete;
    explicit operator bool() const { return mutex_ != nullptr; }

private:
    void Release();
    HANDLE mutex_ = nullptr;
};

// How a read of the store went, for corvane-admin's reports; the entries are empty but for Read.
enum class OfflineStoreState {
    Read,       // read, every byte as written
    Missing,    // no store yet
    Unreadable, // the file could not be opened or read (access, sharing)
    Foreign,    // not a store, or of another version
    TooLarge,   // larger than kMaxOfflineStoreBytes
    Corrupt,    // DPAPI or the contents' own checks refused it
    // The file or a folder above it (Corvane, offline) is a link, or is owned by another than
    // SYSTEM, Administrators or this process's user: anyone could have written it, and DPAPI's
    // machine scope lets any local program make a blob that decrypts here.
    Untrusted,
};

constexpr DWORD kMaxOfflineStoreBytes = 16 * 1024 * 1024;

// The store's file, and its folder; false when the platform names no ProgramData folder.
bool OfflineStorePath(WCHAR (&path)[MAX_PATH]);

// The entries the store holds; empty for any state but Read. Needs no lock: the file is only
// ever replaced whole (a write waits up to a second for a read to close it).
OfflineStoreState ReadOfflineStore(OfflineEntries &entries);

// Replaces the store with `entries`, made for this machine alone; call with the lock held. The
// folders are made when missing, and the store's folder given the store's access rights also when
// it was there. False when the store could not be replaced, or a folder is not to be trusted (as
// for Untrusted): then the old one is there as it was.
bool WriteOfflineStore(const OfflineEntries &entries);

// The store's bytes in the clear, and back (the store's format, before DPAPI): for the store
// itself and for the tests of its format. Parse gives false, with `entries` empty, for anything
// but bytes Serialize made (a version, a length, a count or a text out of place, a check that
// does not hold). Serialize gives false for what Parse would refuse: more than
// kMaxOfflineGroups groups, a text longer than kMaxOfflineTextBytes, a verifier's count outside
// its bounds, or more than kMaxOfflineClearBytes in all.
using OfflineBytes = WipedBlock; // GlobalAlloc'd, wiped and freed by its holder
constexpr DWORD kMaxOfflineTextBytes = 2048;
constexpr DWORD kMaxOfflineClearBytes = kMaxOfflineStoreBytes - 64 * 1024; // room for DPAPI's own bytes
bool SerializeOfflineEntries(const OfflineEntries &entries, OfflineBytes &out);
bool ParseOfflineEntries(const BYTE *data, DWORD bytes, OfflineEntries &entries);
