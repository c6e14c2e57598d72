// A TCP listener on 127.0.0.1 whose connections are served one after another, on a thread of its
// own, until the listener goes: what the tests' relay and scripted server stand on.
#pragma once

#include <winsock2.h>
#include <windows.h>

class LoopbackListener {
public:
    // `serve` is called on the listener's thread with each accepted connection, which it closes.
    using ServeFn = void (*)(void *owner, SOCKET client);
    LoopbackListener(int port, ServeFn serve, void *owner);
    // Stops the thread (a connection being served sees Stopping()) and closes the listener.
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener &) = delete;
    LoopbackListener &operator=(const LoopbackListener &) = delete;

    bool Listening() const { return listener_ != INVALID_SOCKET; }
    bool Stopping() const { return stop_ != 0; }

private:
    static DWORD WINAPI Run(void *self);

    ServeFn serve_;
    void *owner_;
    volatile LONG stop_ = 0;
    SOCKET listener_ = INVALID_SOCKET;
    HANDLE thread_ = nullptr;
};

// A socket listening on 127.0.0.1:port with the given queue, SO_REUSEADDR set, accepting
// nothing by itself; INVALID_SOCKET when the port cannot be had. Winsock must be started.
SOCKET ListenOnLoopback(int port, int backlog);

// Sends all `size` bytes, as many calls as it takes; false when the connection fails.
bool SendAll(SOCKET s, const char *data, size_t size);
