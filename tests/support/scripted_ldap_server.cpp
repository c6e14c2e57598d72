/*
 * Takes LDAP messages off a loopback connection, records them and answers from a script or with
 * defaults. Serve gathers bytes until a whole message is there, Parse picks out its fields, and
 * Handle stores it, chooses the replies and sends them. The LdapReply builders make operations out
 * of nested Tlv calls, and Message puts each into its envelope unless the reply is raw. The
 * script, the counters and the recorded requests are shared by the test's thread and the serving
 * one, so they are reached under lock_.
 */
#include "scripted_ldap_server.h"

#include "ber_element.h"

namespace {

// Walks the elements between `at` and `end`, one after another.
struct Cursor {
    // A reference, not a copy: the string must outlive the cursor.
    const std::string &data;
    size_t at, end;

    // The next element's tag and content; false at the end or on a broken element.
    bool Next(unsigned char &tag, size_t &content, size_t &length)
    {
        size_t header;
        if (!ReadElement(data, at, end, header, length))
            return false;
        tag = static_cast<unsigned char>(data[at]);
        content = at + header;
        at = content + length;
        return true;
    }
};

long Integer(const std::string &data, size_t content, size_t length)
{
    // Starting from all ones when the top bit is set extends the sign: FF 7F gives -129. Empty
    // content gives 0, and bytes beyond the size of a long are not read.
    long value = length > 0 && (data[content] & 0x80) ? -1 : 0;
    for (size_t i = 0; i < length && i < sizeof value; ++i)
        value = static_cast<long>((static_cast<unsigned long>(value) << 8) | static_cast<unsigned char>(data[content + i]));
    return value;
}

// Minimal two's complement, as DER has it.
std::string IntegerContent(long value)
{
    std::string bytes;
    do {
        bytes.insert(bytes.begin(), static_cast<char>(value & 0xff));
        // The loop goes on until the leading byte shows the right sign: 53 ends as 35, but 128
        // needs a second round and ends as 00 80, since 80 alone would read as -128.
        value >>= 8;
    } while (!(value == 0 && !(bytes[0] & 0x80)) && !(value == -1 && (bytes[0] & 0x80)));
    return bytes;
}

// The three fields that begin every LDAPResult. Callers append optional ones, such as a referral,
// after them.
std::string Result(int resultCode)
{
    using LdapReply::Tlv;
    return Tlv(0x0a, IntegerContent(resultCode)) + Tlv(0x04, "") + Tlv(0x04, "");
}

std::string Message(int messageId, const std::string &op)
{
    return LdapReply::Tlv(0x30, LdapReply::Tlv(0x02, IntegerContent(messageId)) + op);
}

// The fields a test may ask about; false when the message is no LDAPMessage.
bool Parse(const std::string &message, SeenRequest &request)
{
    unsigned char tag;
    size_t content, length;
    Cursor outer{message, 0, message.size()};
    if (!outer.Next(tag, content, length) || tag != 0x30)
        return false;
    Cursor body{message, content, content + length};
    if (!body.Next(tag, content, length) || tag != 0x02)
        return false;
    request.messageId = static_cast<int>(Integer(message, content, length));
    if (!body.Next(request.op, content, length))
        return false;
    // Made before the controls are looked for, because the next call on `body` overwrites
    // `content` and `length`.
    Cursor op{message, content, content + length};
    request.controls = body.Next(tag, content, length) && tag == 0xa0;

    if (request.op == 0x60) { // version, name, authentication
        // The first Next only steps over the version. A SASL bind carries another tag than 0x80
        // for its authentication, so its password stays empty.
        if (op.Next(tag, content, length) && op.Next(tag, content, length) && tag == 0x04) {
            request.dn = message.substr(content, length);
            if (op.Next(tag, content, length) && tag == 0x80)
                request.password = message.substr(content, length);
        }
    } else if (request.op == 0x63) { // base, scope, deref, size, time, typesOnly, filter, attributes
        if (op.Next(tag, content, length) && tag == 0x04)
            request.dn = message.substr(content, length);
        if (op.Next(tag, content, length))
            request.scope = static_cast<int>(Integer(message, content, length));
        for (int skip = 0; skip < 4; ++skip)
            op.Next(tag, content, length);
        // Next reports where the content starts, so the position of the tag has to be kept here
        // for the filter to be stored whole.
        const size_t filterAt = op.at;
        if (op.Next(tag, content, length))
            request.filter = message.substr(filterAt, op.at - filterAt);
        if (op.Next(tag, content, length) && tag == 0x30) {
            Cursor attributes{message, content, content + length};
            while (attributes.Next(tag, content, length))
                request.attributes.push_back(message.substr(content, length));
        }
    } else if (request.op == 0x77) {
        if (op.Next(tag, content, length) && tag == 0x80)
            request.oid = message.substr(content, length);
    }
    // Missing or unexpected fields inside the operation do not make the message invalid; they keep
    // the defaults of SeenRequest.
    return true;
}

// What a plain, empty directory answers.
std::vector<ScriptedReply> DefaultReplies(unsigned char op)
{
    switch (op) {
    case 0x60:
        return {LdapReply::BindResponse(0)};
    case 0x63:
        return {LdapReply::SearchDone(0)};
    case 0x42: // unbind
    case 0x50: // abandon
        return {};
    case 0x77:
        return {LdapReply::ExtendedResponse(53)};
    default: // modify, add, delete, modify DN, compare: their response is the next application tag
        return {LdapReply::Tlv(static_cast<unsigned char>(op + 1), Result(53))};
    }
}

// Holds the section for the life of the object, so every return from a block releases it.
class Lock {
public:
    explicit Lock(CRITICAL_SECTION &section) : section_(section) { EnterCriticalSection(&section_); }
    ~Lock() { LeaveCriticalSection(&section_); }
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;

private:
    CRITICAL_SECTION &section_;
};

} // namespace

namespace LdapReply {

std::string Tlv(unsigned char tag, const std::string &content)
{
    std::string out(1, static_cast<char>(tag));
    const size_t size = content.size();
    if (size < 0x80) {
        out += static_cast<char>(size);
    } else {
        std::string bytes;
        // Puts the length bytes in big-endian order, without leading zeros: a size of 200 is
        // written as 81 C8, one of 300 as 82 01 2C.
        for (size_t rest = size; rest > 0; rest >>= 8)
            bytes.insert(bytes.begin(), static_cast<char>(rest & 0xff));
        out += static_cast<char>(0x80 | bytes.size());
        out += bytes;
    }
    return out + content;
}

std::string BindResponse(int resultCode)
{
    return Tlv(0x61, Result(resultCode));
}

std::string SearchDone(int resultCode, const std::vector<std::string> &referralUrls)
{
    std::string referral;
    for (const std::string &url : referralUrls)
        referral += Tlv(0x04, url);
    return Tlv(0x65, Result(resultCode) + (referralUrls.empty() ? "" : Tlv(0xa3, referral)));
}

std::string SearchEntry(const std::string &dn, const Attributes &attributes)
{
    // Each attribute is a sequence of its name and a set of values. One without values still gets
    // an empty set, and no attributes at all give an empty list, as the protocol wants the element
    // present.
    std::string list;
    for (const auto &attribute : attributes) {
        std::string values;
        for (const std::string &value : attribute.second)
            values += Tlv(0x04, value);
        list += Tlv(0x30, Tlv(0x04, attribute.first) + Tlv(0x31, values));
    }
    return Tlv(0x64, Tlv(0x04, dn) + Tlv(0x30, list));
}

std::string SearchReference(const std::vector<std::string> &urls)
{
    std::string list;
    for (const std::string &url : urls)
        list += Tlv(0x04, url);
    return Tlv(0x73, list);
}

std::string IntermediateResponse(const std::string &oid, const std::string &value)
{
    return Tlv(0x79, (oid.empty() ? "" : Tlv(0x80, oid)) + (value.empty() ? "" : Tlv(0x81, value)));
}

std::string ExtendedResponse(int resultCode, const std::string &oid)
{
    return Tlv(0x78, Result(resultCode) + (oid.empty() ? "" : Tlv(0x8a, oid)));
}

} // namespace LdapReply

// A negative ID has no effect of its own: Handle takes it to mean the request's.
ScriptedReply ScriptedReply::WithMessageId(std::string op, int messageId)
{
    ScriptedReply reply(std::move(op));
    reply.messageId = messageId;
    return reply;
}

ScriptedReply ScriptedReply::Raw(std::string message)
{
    ScriptedReply reply(std::move(message));
    reply.raw = true;
    return reply;
}

// listener_ is the last member, so the lock and the script already exist when it is handed `this`.
ScriptedLdapServer::ScriptedLdapServer(int port) : listener_(port, ServeOne, this) {}

ScriptedLdapServer::~ScriptedLdapServer() = default;

void ScriptedLdapServer::ServeOne(void *self, SOCKET client)
{
    ScriptedLdapServer &server = *static_cast<ScriptedLdapServer *>(self);
    int connection;
    {
        // Held only for the count. Keeping it through Serve would block the test's calls for as
        // long as the connection lasts.
        Lock lock(server.lock_.section);
        connection = ++server.connections_;
    }
    server.Serve(client, connection);
}

// Replaces what was scripted for that number before. Handle looks the script up at each request,
// so a change also reaches connections already open.
void ScriptedLdapServer::Answer(int requestNumber, std::vector<ScriptedReply> replies)
{
    Lock lock(lock_.section);
    script_[requestNumber] = std::move(replies);
}

void ScriptedLdapServer::SilentFrom(int requestNumber)
{
    Lock lock(lock_.section);
    silentFrom_ = requestNumber;
}

void ScriptedLdapServer::CloseAt(int requestNumber)
{
    Lock lock(lock_.section);
    closeAt_ = requestNumber;
}

int ScriptedLdapServer::RequestsSeen() const
{
    Lock lock(lock_.section);
    return static_cast<int>(seen_.size());
}

int ScriptedLdapServer::ConnectionsSeen() const
{
    Lock lock(lock_.section);
    return connections_;
}

// Returns a copy, made before the lock is released, so the caller can walk it while further
// requests arrive.
std::vector<SeenRequest> ScriptedLdapServer::Requests() const
{
    Lock lock(lock_.section);
    return seen_;
}

void ScriptedLdapServer::Serve(SOCKET client, int connection)
{
    std::string pending; // bytes of a request not complete yet
    bool open = true;
    int number = 0;
    // Bounded: 20 s of silence from the client ends the connection.
    for (int idle = 0; open && !listener_.Stopping() && idle < 200;) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(client, &readable);
        // Short waits let the loop notice Stopping() soon; 200 of them in a row, at 100 ms each,
        // make the 20 s. A failing select counts as an idle tick too, so it cannot keep the loop
        // going for ever.
        timeval tick{0, 100000};
        if (select(0, &readable, nullptr, nullptr, &tick) <= 0) {
            ++idle;
            continue;
        }
        idle = 0;
        char buffer[16384];
        const int got = recv(client, buffer, sizeof buffer, 0);
        open = got > 0;
        if (open)
            pending.append(buffer, static_cast<size_t>(got));
        // One read may bring several requests or only part of one. Whole ones are handled in
        // order, and an incomplete rest stays in `pending` for the next read.
        for (size_t length; open && (length = CompleteMessage(pending)) > 0;) {
            SeenRequest request;
            request.connection = connection;
            request.number = ++number;
            request.message = pending.substr(0, length);
            pending.erase(0, length);
            // Bytes that are no LDAPMessage end the connection, as with a real server.
            open = Parse(request.message, request) && Handle(client, request);
        }
    }
    closesocket(client);
}

void ScriptedLdapServer::BeforeAnswering(int connection, int requestNumber, std::function<void()> action)
{
    Lock lock(lock_.section);
    actions_[{connection, requestNumber}] = std::move(action);
}

bool ScriptedLdapServer::Handle(SOCKET client, SeenRequest &request)
{
    std::vector<ScriptedReply> replies;
    std::function<void()> action;
    bool close;
    {
        Lock lock(lock_.section);
        // Recorded before the action and the answer, so a client that has its answer can rely on
        // the request being in Requests().
        seen_.push_back(request);
        close = request.number == closeAt_;
        // closeAt_ needs no test for 0, as request numbers start at 1; silentFrom_ does, or 0
        // would silence everything.
        const bool silent = close || (silentFrom_ > 0 && request.number >= silentFrom_);
        const auto scripted = script_.find(request.number);
        // A scripted empty list is still found here, so it suppresses the default reply instead of
        // falling back to it.
        if (!silent)
            replies = scripted != script_.end() ? scripted->second : DefaultReplies(request.op);
        const auto found = actions_.find({request.connection, request.number});
        if (found != actions_.end())
            action = found->second;
    }
    // Runs without the lock, so it may wait for another thread that uses the server. The replies
    // are already chosen: an Answer() made here for this same number shows only on a later
    // connection.
    if (action)
        action();
    if (close)
        return false;
    // All replies go out in one send, so the client may get a search's entries and its end in a
    // single read.
    std::string out;
    for (const ScriptedReply &reply : replies)
        out += reply.raw ? reply.bytes : Message(reply.messageId < 0 ? request.messageId : reply.messageId, reply.bytes);
    if (!out.empty() && !SendAll(client, out.data(), out.size()))
        return false;
    // Reached by silenced requests as well, so an unbind closes the connection even when nothing
    // is answered.
    return request.op != 0x42; // the client leaves with its unbind
}

size_t ScriptedLdapServer::SearchesSeen() const
{
    size_t searches = 0;
    // Counts over the copy that Requests() returns, so the lock is not held during the loop.
    for (const SeenRequest &r : Requests())
        searches += r.op == 0x63;
    return searches;
}

size_t ScriptedLdapServer::UserBindsSeen() const
{
    size_t binds = 0;
    for (const SeenRequest &r : Requests())
        binds += r.op == 0x60 && !r.dn.empty();
    return binds;
}
