// An LDAP server that answers from a script: for answers slapd never gives (entries with
// ill-formed DNs, intermediate responses, referrals, a bind answered with the wrong operation)
// and for counting what the client asks. It serves one connection after another on
// 127.0.0.1:port until destroyed. The script is per request number on a connection (1-based:
// 1 is normally the bind, 2 the user's search...) and the same for every connection.
//
// Unscripted requests get what a plain directory with nothing in it gives: a bind succeeds,
// a search ends with no entries, unbind closes the connection, abandon gets nothing, any other
// operation is refused (unwillingToPerform).
#pragma once

#include "loopback_listener.h" // winsock2.h before windows.h

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Builders of the protocolOp of an answer; the server wraps it in the LDAPMessage. All return
// the raw BER bytes, so a test can also put them together in ways no server would.
namespace LdapReply {

using Attributes = std::vector<std::pair<std::string, std::vector<std::string>>>;

// One element, tag, length (long form above 127) and content.
std::string Tlv(unsigned char tag, const std::string &content);

// [APPLICATION 1]; matchedDN and the diagnostic message are empty.
std::string BindResponse(int resultCode);
// [APPLICATION 5], with the referral [3] when there are URLs.
std::string SearchDone(int resultCode, const std::vector<std::string> &referralUrls = {});
// [APPLICATION 4]: the DN as given, byte for byte, valid UTF-8 or not.
std::string SearchEntry(const std::string &dn, const Attributes &attributes = {});
// [APPLICATION 19].
std::string SearchReference(const std::vector<std::string> &urls);
// [APPLICATION 25]; an empty name or value is left out.
std::string IntermediateResponse(const std::string &oid = "", const std::string &value = "");
// [APPLICATION 24]; an empty name is left out (StartTLS answers carry its OID).
std::string ExtendedResponse(int resultCode, const std::string &oid = "");

} // namespace LdapReply

// One answer to a request: a protocolOp sent with the request's own message ID, or with
// another one, or bytes sent as they are (a message no LDAPMessage envelope could make).
struct ScriptedReply {
    ScriptedReply(std::string op) : bytes(std::move(op)) {}
    ScriptedReply(const char *op) = delete; // raw bytes hold NULs: always a std::string
    static ScriptedReply WithMessageId(std::string op, int messageId);
    static ScriptedReply Raw(std::string message);

    std::string bytes;
    int messageId = -1; // -1: the request's own
    bool raw = false;
};

// A request as it arrived.
struct SeenRequest {
    int connection = 0; // 1-based, in the order of acceptance
    int number = 0;     // 1-based on its connection
    int messageId = 0;
    unsigned char op = 0;     // 0x60 bind, 0x63 search, 0x42 unbind, 0x50 abandon, 0x77 extended...
    bool controls = false;    // the message carried [0] controls
    std::string dn;           // bind: the name; search: the base
    std::string password;     // a simple bind's
    std::string filter;       // search: the filter element, tag and length included
    std::vector<std::string> attributes; // search: the attributes asked for
    int scope = -1;           // search
    std::string oid;          // extended: requestName
    std::string message;      // the whole LDAPMessage
};

class ScriptedLdapServer {
public:
    explicit ScriptedLdapServer(int port);
    ~ScriptedLdapServer();
    ScriptedLdapServer(const ScriptedLdapServer &) = delete;
    ScriptedLdapServer &operator=(const ScriptedLdapServer &) = delete;

    bool Listening() const { return listener_.Listening(); }

    // Request `requestNumber` of every connection gets these replies, in order, instead of the
    // default; an empty list leaves it unanswered.
    void Answer(int requestNumber, std::vector<ScriptedReply> replies);
    // From request `requestNumber` on nothing is answered: a server that hangs. The connection
    // stays open until the client drops it or falls silent for 20 s.
    void SilentFrom(int requestNumber);
    // Request `requestNumber` is taken but not answered: the connection drops with it.
    void CloseAt(int requestNumber);
    // Request `requestNumber` of connection `connection` runs `action` on the server's thread
    // before it is answered: a change made while the client waits for that answer.
    void BeforeAnswering(int connection, int requestNumber, std::function<void()> action);

    int RequestsSeen() const;    // over all connections
    int ConnectionsSeen() const;
    std::vector<SeenRequest> Requests() const;
    size_t SearchesSeen() const;  // over all connections
    size_t UserBindsSeen() const; // the binds that name a DN: a user's, or a search account's

private:
    static void ServeOne(void *self, SOCKET client);
    void Serve(SOCKET client, int connection);
    // False when the connection is to end with this request.
    bool Handle(SOCKET client, SeenRequest &request);

    struct Section {
        Section() { InitializeCriticalSection(&section); }
        ~Section() { DeleteCriticalSection(&section); }
        CRITICAL_SECTION section;
    };
    mutable Section lock_;
    std::map<int, std::vector<ScriptedReply>> script_;
    int silentFrom_ = 0; // 0: never
    int closeAt_ = 0;    // 0: never
    std::map<std::pair<int, int>, std::function<void()>> actions_; // by connection and request
    std::vector<SeenRequest> seen_;
    int connections_ = 0;

    LoopbackListener listener_; // last: its thread is stopped before the rest goes
};
