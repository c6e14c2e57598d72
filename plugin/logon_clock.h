// The time one logon may take as a whole. Each request waits at most `timeout`, but a logon makes
// many (every server of the list, the searches, the levels of nesting, the bind, and all of it
// again when the settings changed under it): with a limit, the whole logon ends within
// (servers + 3) x timeout, and every wait is the smaller of `timeout` and what is left.
#pragma once

#include <windows.h>

class LogonClock {
public:
    LogonClock() : start_(GetTickCount64()) {}

    // Sets the bound from the first settings the logon read; later calls (a logon that starts
    // again on new settings) keep it, so that a restart never gains time. No limit: no bound.
    void Bound(ULONG servers, DWORD limitSeconds)
    {
        if (bounded_ || limitSeconds == 0)
            return;
        bounded_ = true;
        budget_ = (static_cast<ULONGLONG>(servers) + 3) * limitSeconds * 1000;
    }

    static constexpr ULONGLONG kUnbounded = ~0ULL;

    // Milliseconds left of the bound; kUnbounded without one.
    ULONGLONG LeftMs() const
    {
        if (!bounded_)
            return kUnbounded;
        const ULONGLONG spent = GetTickCount64() - start_;
        return spent >= budget_ ? 0 : budget_ - spent;
    }
    bool Expired() const { return bounded_ && LeftMs() == 0; }

    // The wait a request may have, in milliseconds: `limitSeconds` (0: none), cut to what is
    // left. INFINITE for no bound at all.
    DWORD WaitMs(DWORD limitSeconds) const
    {
        ULONGLONG wait = limitSeconds ? static_cast<ULONGLONG>(limitSeconds) * 1000 : kUnbounded;
        const ULONGLONG left = LeftMs();
        if (left < wait)
            wait = left;
        // A day is the most a request may wait, far below INFINITE; only "no bound" is INFINITE.
        return wait == kUnbounded ? INFINITE : static_cast<DWORD>(wait < INFINITE ? wait : INFINITE - 1);
    }

private:
    ULONGLONG start_;
    ULONGLONG budget_ = 0;
    bool bounded_ = false;
};
