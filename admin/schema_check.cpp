#include "schema_check.h"

#include "bounded_run.h"
#include "directory_session.h"
#include "ldap_code_text.h"
#include "logon_clock.h"
#include "schema_name.h"
#include "server_schema.h"
#include "utf8_text.h"

#include <memory>
#include <string>

namespace {

struct SyntaxName {
    const char *oid;
    const char *name;
    bool holdsDns;
};

// The syntaxes that member attributes are given (RFC 4517, 3.3). Name and Optional UID is a DN
// with an optional unique-identifier suffix: an equality filter by the user's DN matches it.
const SyntaxName kSyntaxes[] = {
    {"1.3.6.1.4.1.1466.115.121.1.12", "DN", true},
    {"1.3.6.1.4.1.1466.115.121.1.34", "Name and Optional UID", true},
    {"1.3.6.1.4.1.1466.115.121.1.15", "Directory String", false},
    {"1.3.6.1.4.1.1466.115.121.1.26", "IA5 String", false},
    {"1.3.6.1.4.1.1466.115.121.1.44", "Printable String", false},
    {"1.3.6.1.4.1.1466.115.121.1.27", "Integer", false},
    {"1.3.6.1.4.1.1466.115.121.1.40", "Octet String", false},
};

const SyntaxName *KnownSyntax(const std::string &oid)
{
    for (const SyntaxName &syntax : kSyntaxes)
        if (oid == syntax.oid)
            return &syntax;
    return nullptr;
}

// The schema is read on a session of its own, on a thread of its own (RunWithin): its answer is
// the longest any check asks for, and Wine's client never returns from one past a TLS record.
// The job holds the session and the clock it points to, for as long as the thread may run.
struct SchemaRead {
    LogonClock clock;
    DirectorySession session;
    std::string attribute;
    AttributeSyntax found;
};

void ReadOnOwnSession(SchemaRead &read) { read.found = ReadAttributeSyntax(read.session, read.attribute); }

} // namespace

bool CheckMemberAttribute(CheckRun &run, const SessionSettings &session)
{
    const Schema schema = run.schema;
    const std::string schemaName = SchemaName(schema);
    WideText stored;
    run.settings.ReadText(L"schema", stored);
    const std::string schemaLabel = "schema " + schemaName + (stored ? "" : " (schema not set)");
    const WCHAR *memberAttribute = session.search.MemberAttribute();
    if (!memberAttribute)
        return false; // reported offline: filter not set
    const std::string attribute = Utf8(memberAttribute);
    WideText filter;
    run.settings.ReadText(L"filter", filter);
    const std::string label =
        filter ? attribute : attribute + " (filter not set: the usual name under " + schemaName + ")";

    auto read = std::make_shared<SchemaRead>();
    read->attribute = attribute;
    read->session = OpenDirectorySession(run.settings, read->clock);
    read->session.domainScope = schema == Schema::Ad;
    read->found.code = LDAP_SERVER_DOWN;
    const DWORD limitSeconds = session.connection.limitSeconds;
    // The session is open: one limit, and a little, covers both searches.
    const bool ended = !read->session ||
                       RunWithin(limitSeconds ? 1000 * limitSeconds + 2000 : INFINITE, read, ReadOnOwnSession);
    const AttributeSyntax found = ended ? read->found : AttributeSyntax();
    std::string what;
    switch (found.outcome) {
    case AttributeSyntax::Unreadable:
        what = !ended ? "the server's schema was not read within " + std::to_string(limitSeconds) + " s"
               : found.code == LDAP_SUCCESS
                   ? "the server names no schema (no subschemaSubentry in its root DSE)"
                   : "the server's schema could not be read (" + LdapErrorText(found.code) + ")";
        run.report.Warning(L"filter", what + ": whether " + label + " holds names or DNs was not checked");
        return false;
    case AttributeSyntax::Missing:
        run.report.Problem(L"filter",
                           "the server's schema has no attribute " + label + ": no group is ever found by it");
        return false;
    case AttributeSyntax::NoSyntax:
        run.report.Warning(L"filter", "the server's schema gives " + label +
                                          " no syntax: whether it holds names or DNs was not checked");
        return false;
    case AttributeSyntax::Found:
        break;
    }
    const SyntaxName *syntax = KnownSyntax(found.syntax);
    const bool holdsDns = syntax && syntax->holdsDns;
    const std::string kind = std::string(holdsDns ? "DNs" : "names") + " (syntax " +
                             (syntax ? syntax->name : found.syntax.c_str()) + ")";
    if (schema == Schema::Rfc2307 && holdsDns) {
        run.report.Problem(L"filter", "under " + schemaLabel + " the groups are searched for the user's logon name, "
                                      "but " + label + " holds DNs: set schema to rfc2307bis (or ad)");
    } else if (schema != Schema::Rfc2307 && !holdsDns) {
        run.report.Problem(L"filter", "under " + schemaLabel + " the groups are searched for the user's DN, but " +
                                          label + " holds " + kind +
                                          ": set filter to the attribute that lists members by DN (usually member), "
                                          "or schema to rfc2307");
    } else {
        run.report.Line("  filter: " + label + " holds " + kind + ", as " + schemaLabel + " searches it");
        return true;
    }
    return false;
}
