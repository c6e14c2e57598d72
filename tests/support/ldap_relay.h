// A TCP relay in front of slapd that drops the connection when the client's n-th LDAP request
// arrives (that request never reaches the server): a directory that goes away mid-logon. Or it
// stalls at the n-th request: from then on nothing is forwarded either way, and the connection
// is dropped only after a while, as from a server that hangs; or it lets the n-th request and
// the first message of its answer through and then hangs, as a server that hangs halfway
// through the entries of a search. It can also strip the controls
// from every request: a server that knows none of them.
#pragma once

#include "loopback_listener.h" // winsock2.h before windows.h

class LdapRelay {
public:
    // Serves one connection after another on 127.0.0.1:listenPort until destroyed.
    LdapRelay(int listenPort, int targetPort, int cutAtRequest, bool stripControls = false);
    // Stalls at request `stallAtRequest` for `stallMilliseconds` (at most 19 s), then drops.
    static LdapRelay Stalling(int listenPort, int targetPort, int stallAtRequest, DWORD stallMilliseconds);
    // Forwards request `stallAtRequest` and the first message of its answer, then stalls.
    static LdapRelay StallingMidAnswer(int listenPort, int targetPort, int stallAtRequest, DWORD stallMilliseconds);
    // Forwards the bytes both ways as they come, LDAP or TLS alike: a port in front of another.
    static LdapRelay BytesOnly(int listenPort, int targetPort);
    ~LdapRelay();
    LdapRelay(const LdapRelay &) = delete;
    LdapRelay &operator=(const LdapRelay &) = delete;
    LdapRelay(LdapRelay &&) = delete;

    bool Listening() const { return listener_.Listening(); }
    // Requests seen on the last connection, the cut one included.
    int RequestsSeen() const { return requestsSeen_; }
    int ConnectionsSeen() const { return connectionsSeen_; }
    // Binds, searches and extended requests that arrived on the last connection after a stall
    // struck: what a client should no longer send on a session it gave up on.
    int AskedAfterStall() const { return askedAfterStall_; }

private:
    static void ServeOne(void *self, SOCKET client);
    void Serve(SOCKET client);

    LdapRelay(int listenPort, int targetPort, int cutAtRequest, bool stripControls, int stallAt, DWORD stallMs,
              bool stallMidAnswer = false, bool bytesOnly = false);

    int targetPort_;
    int cutAt_;
    bool stripControls_;
    int stallAt_ = 0; // 0: never
    DWORD stallMs_ = 0;
    bool stallMidAnswer_ = false;
    bool bytesOnly_ = false;
    volatile LONG requestsSeen_ = 0;
    volatile LONG askedAfterStall_ = 0;
    volatile LONG connectionsSeen_ = 0;
    LoopbackListener listener_; // last: its thread is stopped before the rest goes
};
