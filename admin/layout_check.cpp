#include "layout_check.h"

#include "schema_name.h"

#include <string>

namespace {

// A setting only one schema reads, set under another: harmless, but the administrator meant
// something by it.
void WarnIfIgnored(CheckRun &run, const WCHAR *name, Schema readBy)
{
    if (run.schema == readBy || !FindValue(run.values, name))
        return;
    run.report.Warning(name, std::string("read only under schema ") + SchemaName(readBy) + ": ignored under " +
                                 SchemaName(run.schema));
}

} // namespace

Schema NamedSchema(const SettingsReader &settings)
{
    DirectoryLayout layout;
    if (ReadDirectoryLayout(settings, layout))
        return layout.schema;
    // A schema named as the plug-in reads it, the other layout settings aside.
    Schema schema = Schema::Rfc2307;
    ReadSchema(settings, schema);
    return schema;
}

void CheckLayoutSettings(CheckRun &run)
{
    // The plug-in's own reading decides; the single readers only say which value is at fault.
    DirectoryLayout layout;
    const bool understood = ReadDirectoryLayout(run.settings, layout);
    WideText text;
    Schema schema = Schema::Rfc2307;
    if (run.settings.ReadText(L"schema", text) && text && !ReadSchema(run.settings, schema))
        run.report.Problem(L"schema",
                           "not understood (rfc2307, the default, rfc2307bis or ad): every logon is refused");
    AdGroups adGroups;
    if (!ReadAdGroups(run.settings, adGroups) && !run.report.NamesProblem(L"ad_groups"))
        run.report.Problem(L"ad_groups", "not understood (token, the default, or in_chain): every logon is refused");
    if (!understood) {
        bool named = false;
        for (const WCHAR *name : {L"schema", L"nesting", L"member_of", L"domain", L"ad_groups"})
            named |= run.report.NamesProblem(name);
        if (!named) // not expected: the checks before are the plug-in's own readers
            run.report.Problem(L"schema",
                               "schema, nesting, member_of, domain or ad_groups is not understood: every logon is refused");
        return;
    }
    WarnIfIgnored(run, L"nesting", Schema::Rfc2307bis);
    WarnIfIgnored(run, L"member_of", Schema::Rfc2307bis);
    WarnIfIgnored(run, L"domain", Schema::Ad);
    WarnIfIgnored(run, L"ad_groups", Schema::Ad);
}
