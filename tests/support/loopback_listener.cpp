#include "loopback_listener.h"

SOCKET ListenOnLoopback(int port, int backlog)
{
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET)
        return INVALID_SOCKET;
    BOOL reuse = TRUE;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char *>(&reuse), sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(listener, backlog) != 0) {
        closesocket(listener);
        return INVALID_SOCKET;
    }
    return listener;
}

LoopbackListener::LoopbackListener(int port, ServeFn serve, void *owner) : serve_(serve), owner_(owner)
{
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    listener_ = ListenOnLoopback(port, 4);
    if (listener_ == INVALID_SOCKET)
        return;
    thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
}

LoopbackListener::~LoopbackListener()
{
    InterlockedExchange(&stop_, 1);
    if (thread_) {
        WaitForSingleObject(thread_, 10000);
        CloseHandle(thread_);
    }
    if (listener_ != INVALID_SOCKET)
        closesocket(listener_);
    WSACleanup();
}

DWORD WINAPI LoopbackListener::Run(void *self)
{
    LoopbackListener &listener = *static_cast<LoopbackListener *>(self);
    while (!listener.stop_) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(listener.listener_, &readable);
        // Waking every 100 ms lets the loop notice stop_ even when no client connects.
        timeval tick{0, 100000};
        if (select(0, &readable, nullptr, nullptr, &tick) <= 0)
            continue;
        SOCKET client = accept(listener.listener_, nullptr, nullptr);
        if (client != INVALID_SOCKET)
            listener.serve_(listener.owner_, client);
    }
    return 0;
}

bool SendAll(SOCKET s, const char *data, size_t size)
{
    while (size > 0) {
        // send may take fewer bytes than offered, so data and size move on by what it took.
        const int sent = send(s, data, static_cast<int>(size), 0);
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}
