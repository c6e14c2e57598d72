// A logon's registry reads as Corvane makes them since it reads one state of the settings: the
// key opened once, its change notification armed before the first value, every setting read
// through that one handle, the search account's password read from the Secret subkey and
// decrypted, each list entry read at most once, and the notification looked at before the bind.
#pragma once

#include "event_handle.h"
#include "floor_requests.h"
#include "registry_key.h"

#include <windows.h>

#include <string>
#include <vector>

class KeyReads {
public:
    // `settings`: the values read before the session opens, in Corvane's order; `listReads`: the
    // list entries read at each group compared, in the order the groups are met.
    KeyReads(std::vector<std::wstring> settings, std::vector<std::vector<std::wstring>> listReads);
    KeyReads(const KeyReads &) = delete;
    KeyReads &operator=(const KeyReads &) = delete;

    // The reads at their places in a floor's logon; valid while this object lives.
    ReadHooks Hooks();
    // One logon's reads, one after the other, with no directory between them.
    void Alone();
    // The values one logon reads, the search account's password among them.
    size_t Count() const;

private:
    void Open();
    void ReadSettings() const;
    void ReadPassword() const;
    void ReadList(size_t group) const;
    void Close();

    std::vector<std::wstring> settings_;
    std::vector<std::vector<std::wstring>> listReads_;
    RegistryKey key_;
    EventHandle changed_;
};
