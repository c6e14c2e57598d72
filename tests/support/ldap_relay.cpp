/*
 * Relays one client connection at a time to a local server, cutting the client's byte stream into
 * whole LDAP messages so that it can count them and act on a chosen one. The listener calls
 * ServeOne, which passes each connection to Serve; Serve owns both sockets until it closes them.
 * The factories differ only in the settings they hand to the private constructor. The counters are
 * shared with the test that owns the relay, which may read them while a connection is being
 * served.
 */
#include "ldap_relay.h"

#include "ber_element.h"

#include <string>

namespace {

// The LDAPMessage without its controls ([0], after the message ID and the operation).
std::string WithoutControls(const std::string &message)
{
    // Three headers are read in turn: the outer sequence, the message ID, the operation. A message
    // that cannot be parsed is returned as it came.
    size_t outerHeader, outerLength, idHeader, idLength, opHeader, opLength;
    if (!ReadElement(message, 0, message.size(), outerHeader, outerLength) ||
        !ReadElement(message, outerHeader, message.size(), idHeader, idLength) ||
        !ReadElement(message, outerHeader + idHeader + idLength, message.size(), opHeader, opLength))
        return message;
    // Whatever the outer length has beyond these two elements is the controls: an outer length of
    // 60 with an ID of 3 bytes and an operation of 40 leaves 17 to drop.
    const size_t bodyLength = idHeader + idLength + opHeader + opLength;
    if (bodyLength == outerLength)
        return message;
    // The outer length has to be rewritten for the shorter body. Below 128 it takes one byte;
    // otherwise 0x84 announces four, so 300 becomes 84 00 00 01 2C.
    std::string out(1, message[0]);
    if (bodyLength < 0x80) {
        out += static_cast<char>(bodyLength);
    } else {
        out += static_cast<char>(0x84);
        for (int shift = 24; shift >= 0; shift -= 8)
            out += static_cast<char>((bodyLength >> shift) & 0xff);
    }
    return out + message.substr(outerHeader, bodyLength);
}

// A bind, a search or an extended request: a question, where an abandon or an unbind is not.
bool IsQuestion(const std::string &message)
{
    size_t outerHeader, outerLength, idHeader, idLength;
    if (!ReadElement(message, 0, message.size(), outerHeader, outerLength) ||
        !ReadElement(message, outerHeader, message.size(), idHeader, idLength))
        return false;
    // The operation's tag follows the message ID directly; its own length is not needed to tell
    // its kind.
    const size_t at = outerHeader + idHeader + idLength;
    if (at >= message.size())
        return false;
    const unsigned char op = static_cast<unsigned char>(message[at]);
    return op == 0x60 || op == 0x63 || op == 0x77;
}

SOCKET Connect(int port)
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s != INVALID_SOCKET && connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        closesocket(s);
        s = INVALID_SOCKET;
    }
    return s;
}

} // namespace

// Requests are numbered from 1, so a stall position of 0 never matches.
LdapRelay::LdapRelay(int listenPort, int targetPort, int cutAtRequest, bool stripControls)
    : LdapRelay(listenPort, targetPort, cutAtRequest, stripControls, 0, 0)
{
}

LdapRelay LdapRelay::Stalling(int listenPort, int targetPort, int stallAtRequest, DWORD stallMilliseconds)
{
    // A cut at request 1000 is out of reach for a logon. The relay is built directly in the
    // caller's variable, which matters because the listener keeps its address.
    return LdapRelay(listenPort, targetPort, 1000, false, stallAtRequest, stallMilliseconds);
}

LdapRelay LdapRelay::BytesOnly(int listenPort, int targetPort)
{
    return LdapRelay(listenPort, targetPort, 1000, false, 0, 0, false, true);
}

LdapRelay LdapRelay::StallingMidAnswer(int listenPort, int targetPort, int stallAtRequest, DWORD stallMilliseconds)
{
    return LdapRelay(listenPort, targetPort, 1000, false, stallAtRequest, stallMilliseconds, true);
}

// The listener comes last here too: it can call ServeOne with `this` as soon as it exists, and
// Serve reads all the other members.
LdapRelay::LdapRelay(int listenPort, int targetPort, int cutAtRequest, bool stripControls, int stallAt, DWORD stallMs,
                     bool stallMidAnswer, bool bytesOnly)
    : targetPort_(targetPort), cutAt_(cutAtRequest), stripControls_(stripControls), stallAt_(stallAt),
      stallMs_(stallMs), stallMidAnswer_(stallMidAnswer), bytesOnly_(bytesOnly), listener_(listenPort, ServeOne, this)
{
}

LdapRelay::~LdapRelay() = default;

void LdapRelay::ServeOne(void *self, SOCKET client)
{
    static_cast<LdapRelay *>(self)->Serve(client);
}

void LdapRelay::Serve(SOCKET client)
{
    // Connections add up over the relay's life, while the two request counters start again with
    // each one.
    InterlockedIncrement(&connectionsSeen_);
    requestsSeen_ = 0;
    askedAfterStall_ = 0;
    SOCKET server = Connect(targetPort_);
    std::string pending; // client bytes not yet forwarded
    std::string answer;  // server bytes held back while the answer is let through one message
    // With no server to reach, the loop is skipped and the client is closed at once.
    bool open = server != INVALID_SOCKET;
    bool stalled = false, answering = false;
    DWORD stalledAt = 0;
    // Bounded: a logon makes a handful of requests; 20 s of silence ends the connection too,
    // longer than the plug-in's default limit of 15 s, so that the limit is what a test sees.
    for (int idle = 0; open && !listener_.Stopping() && idle < 200;) {
        // Looked at before each wait of at most 100 ms, so the drop comes at most about that much
        // late. The unsigned difference stays right when the tick count wraps.
        if (stalled && GetTickCount() - stalledAt >= stallMs_)
            break; // the hung server's connection finally drops
        // select overwrites the sets, so they are filled anew each round.
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(client, &readable);
        FD_SET(server, &readable);
        timeval tick{0, 100000};
        const int ready = select(0, &readable, nullptr, nullptr, &tick);
        if (ready <= 0) {
            ++idle;
            continue;
        }
        idle = 0;
        char buffer[16384];
        // The server is read even during a stall and its bytes are discarded; left unread, they
        // would make every select return at once.
        if (FD_ISSET(server, &readable)) {
            const int got = recv(server, buffer, sizeof buffer, 0);
            open = got > 0;
            if (open && answering) {
                answer.append(buffer, static_cast<size_t>(got));
                // The answer may arrive in pieces or with more behind it: of 300 bytes whose first
                // message is 120 long, the client gets 120.
                const size_t length = CompleteMessage(answer);
                if (length > 0) {
                    open = SendAll(client, answer.data(), length);
                    answering = false, stalled = true; // the rest of the answer never comes
                    stalledAt = GetTickCount();
                }
            } else if (open && !stalled) {
                open = SendAll(client, buffer, static_cast<size_t>(got));
            }
        }
        if (open && FD_ISSET(client, &readable)) {
            const int got = recv(client, buffer, sizeof buffer, 0);
            open = got > 0;
            // No message is parsed or counted in this mode, so requestsSeen_ stays 0.
            if (open && bytesOnly_) {
                open = SendAll(server, buffer, static_cast<size_t>(got));
                continue;
            }
            // TCP keeps no message boundaries: a read may hold half a request or several, and an
            // unfinished one waits here for the next read.
            if (open)
                pending.append(buffer, static_cast<size_t>(got));
            // After the stall nothing is forwarded, but what the client still asks is counted.
            for (size_t length; open && stalled && !pending.empty();) {
                if (static_cast<unsigned char>(pending[0]) != 0x30) {
                    pending.clear(); // a TLS record, not an LDAPMessage
                    break;
                }
                if ((length = CompleteMessage(pending)) == 0)
                    break;
                if (IsQuestion(pending.substr(0, length)))
                    InterlockedIncrement(&askedAfterStall_);
                pending.erase(0, length);
            }
            // Every whole message counts as a request, abandons and unbinds included. When a stall
            // or cut ends the loop, its step has already erased the message that caused it, so
            // askedAfterStall_ does not include that one.
            for (size_t length; open && !stalled && (length = CompleteMessage(pending)) > 0;
                 pending.erase(0, length)) {
                const LONG request = InterlockedIncrement(&requestsSeen_);
                // The server must get this request, since its answer is what is to be broken off;
                // the stall starts only once one message of it has gone back.
                if (request == stallAt_ && stallMidAnswer_) {
                    open = SendAll(server, pending.data(), length);
                    answering = true;
                } else if (request == stallAt_) {
                    stalled = true; // this request and all after it go unanswered
                    stalledAt = GetTickCount();
                } else if (request >= cutAt_)
                    open = false; // the server "goes away" with this request
                else if (stripControls_) {
                    const std::string message = WithoutControls(pending.substr(0, length));
                    open = SendAll(server, message.data(), message.size());
                } else
                    open = SendAll(server, pending.data(), length);
            }
        }
    }
    if (server != INVALID_SOCKET)
        closesocket(server);
    closesocket(client);
}
