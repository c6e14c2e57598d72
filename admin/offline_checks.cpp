/*
 * Judges the stored settings without asking the directory anything. The checks set run.values,
 * what is stored under each name, against run.settings, what the plug-in reads from it, and put
 * their findings in run.report. CheckOffline names the schema first, since the checks of required
 * settings, groupAttribute and DNs depend on it. Some checks ask the report whether a setting
 * already has a problem and then stay silent, so the stored values are checked before them.
 */
#include "offline_checks.h"

#include "connection_settings.h"
#include "dn_syntax.h"
#include "group_lists.h"
#include "layout_check.h"
#include "offline_cache_check.h"
#include "search_account.h"
#include "search_settings.h"
#include "setting_names.h"
#include "stored_type_text.h"
#include "stored_value_check.h"
#include "utf8_text.h"

#include <string>
#include <vector>

namespace {

// A search setting the layout has a usual name for may be left out; Active Directory finds the
// primary group by RID without groupAttribute. Without port the client's default is taken (389,
// or 636 for LDAPS), as the samples for 389 Directory Server and AD do.
void CheckRequiredSettings(CheckRun &run)
{
    for (const WCHAR *name : {L"server", L"base_dn", L"filter", L"user_container", L"user_attribute",
                              L"groupAttribute"}) {
        // Under ad a missing groupAttribute is no problem; under another schema it is one unless
        // UsualAttribute has a name for it.
        const bool optional = UsualAttribute(run.schema, name) ||
                              (run.schema == Schema::Ad && SameSettingName(name, L"groupAttribute"));
        // Presence alone counts here: a value stored as a wrong type is still found, and how it is
        // stored is for other checks to judge.
        if (!FindValue(run.values, name) && !optional)
            run.report.Problem(name, "not set");
    }
}

// The name that naming suggests for Active Directory's primary group, which the plug-in takes
// for the RID it is.
void CheckGroupAttribute(CheckRun &run)
{
    WideText read;
    // A value that cannot be read, or that reads as not set, leaves nothing to compare, so both
    // end the check without a finding.
    if (run.schema != Schema::Ad || !run.settings.ReadText(L"groupAttribute", read) || !read ||
        !NamesPrimaryGroupId(read.get()))
        return;
    run.report.Warning(L"groupAttribute", "primaryGroupID under schema ad: a RID, which no group carries: Corvane "
                                          "finds the primary group by the RID, as without groupAttribute (it "
                                          "may be removed)");
}

// Reports a DN setting at most once, and only if it reads as text that is not a DN.
void CheckDn(CheckRun &run, const std::wstring &name)
{
    WideText read;
    const char *why = nullptr;
    // The order matters: read is filled before it is tested, and IsDnSyntax comes last, so the
    // code below runs only after it has refused the text and given its reason in why.
    if (run.report.NamesProblem(name) || !run.settings.ReadText(name.c_str(), read) || !read ||
        IsDnSyntax(read.get(), why))
        return;
    // Active Directory also binds by a user principal name, and by a down-level logon name
    // (DOMAIN\name); no other directory knows either.
    const bool bindDn = SameSettingName(name.c_str(), L"bind_dn");
    const bool principalName = bindDn && IsUserPrincipalName(read.get());
    const bool downLevelName = bindDn && IsDownLevelLogonName(read.get());
    // Under ad these two forms pass. Elsewhere they only add a hint to the problem: EXAMPLE\reader
    // as bind_dn is reported with the advice about schema ad, but as base_dn without it, since
    // bindDn is then false.
    if ((principalName || downLevelName) && run.schema == Schema::Ad)
        return;
    std::string what = std::string("not a DN (RFC 4514): ") + why;
    if (principalName)
        what += "; a user principal name (name@domain) is taken only under schema ad";
    else if (downLevelName)
        what += "; a down-level logon name (DOMAIN\\name) is taken only under schema ad";
    run.report.Problem(name, what);
}

// Walks what is stored, not the lists as a logon reads them, so the DN of an entry behind a gap is
// checked too.
void CheckDns(CheckRun &run)
{
    for (const auto &[name, v] : run.values)
        if (IsListEntryName(name) || IsOneOf(name, {L"base_dn", L"user_container", L"bind_dn"}))
            CheckDn(run, name);
}

void CheckNumbers(CheckRun &run)
{
    if (const StoredValue *v = FindValue(run.values, L"required")) {
        // A DWORD is four bytes, so type and size must both fit. A misfit still reads as one of
        // the two answers, and the message says which one is in force.
        if (v->type != REG_DWORD || v->bytes != 4)
            run.report.Problem(L"required", "not a REG_DWORD (" + StoredAs(v->type, v->bytes) + "): it reads as " +
                                                (run.settings.ReadFlag(L"required") ? "required (1)" : "not required") +
                                                ": store a REG_DWORD");
    }
    DWORD seconds = 0;
    if (!run.settings.ReadNumber(L"timeout", kDefaultTimeoutSeconds, seconds))
        return; // with how it is stored
    // The maximum itself is accepted. The warning about 0 also asks that the value be stored, so
    // it speaks only of a 0 somebody set.
    if (seconds > kMaxTimeoutSeconds)
        run.report.Problem(L"timeout", "more than a day (86,400 seconds): every logon is refused");
    else if (FindValue(run.values, L"timeout") && seconds == 0)
        run.report.Warning(L"timeout", "0, no time limit at all: a server that stops answering holds every logon for "
                                       "as long as it is silent: set the seconds a logon may wait (15 by default)");
}

void CheckPort(CheckRun &run)
{
    WideText read;
    if (run.report.NamesProblem(L"port") || !run.settings.ReadText(L"port", read) || !read)
        return;
    const WCHAR *p = read.get();
    // Only leading blanks are skipped: " 636" passes, while "636 " stops at its last character and
    // is refused.
    while (*p == L' ' || *p == L'\t')
        ++p;
    unsigned long number = 0;
    const WCHAR *digits = p;
    // The bound is tested before each digit, so number never exceeds 655,359 and cannot overflow,
    // however long the text. "70000" is read whole and is then too large; "99999999" stops at
    // 99999.
    while (*p >= L'0' && *p <= L'9' && number <= 65535)
        number = number * 10 + static_cast<unsigned long>(*p++ - L'0');
    // In order: no digit at all, something after the digits, zero, and too large.
    if (p == digits || *p || number == 0 || number > 65535)
        run.report.Problem(L"port", "not a port number (1 to 65535, digits only)");
}

void CheckTransport(CheckRun &run)
{
    Transport transport = Transport::Clear;
    // The value of transport counts only when the read succeeds; the Clear it starts with must not
    // be taken for an answer after a failure.
    if (!ReadTransport(run.settings, transport)) {
        if (!run.report.NamesProblem(L"tls"))
            run.report.Problem(L"tls", "not understood (starttls or ldaps): every logon is refused");
    } else if (transport == Transport::Clear) {
        run.report.Warning(L"tls", "clear text: every password, the users' and the search account's, crosses the "
                                   "network unencrypted: set tls (starttls or ldaps)");
    }
}

void CheckSearchAccount(CheckRun &run)
{
    // Without bind_dn the searches are anonymous and need no password, so only a stored bind_dn
    // asks for one.
    if (FindValue(run.values, L"bind_dn") && !IsBindPasswordStored(run.settings))
        run.report.Problem(L"bind_dn",
                           "no password stored for it (corvane-admin set-bind-password): every logon is refused");
}

// The list as the logon reads it, through the plug-in's own reader: its end is the first entry
// that reads as none, whatever the stored types.
void CheckList(CheckRun &run, const WCHAR *list)
{
    std::vector<std::wstring> read;
    for (int index = 0; index < kListEntries; ++index) {
        WideText entry = ReadListEntry(run.settings, list, index);
        if (!entry)
            break;
        read.emplace_back(entry.get());
    }
    // The number of entries read is also the index of the first one that is not. With entries 0, 1
    // and 3 stored, end is 2, and entry 3 is reported as cut off by the gap at 2.
    const int end = static_cast<int>(read.size());
    const std::string listName = Utf8(list);
    for (const auto &[name, v] : run.values) {
        int index;
        // index is used only when ListIndex accepts the name. A name that merely starts like the
        // list's, such as adminGroup01, is reported; names of other settings are passed over.
        if (!ListIndex(name, list, index)) {
            if (StartsAsList(name, list))
                run.report.Problem(name,
                                   "not a name Corvane reads (the list name, then 0 to 255 without leading zeros)");
            continue;
        }
        WideText entry;
        // The limit is tested first because a full list makes end equal to kListEntries, and an
        // index just past it would otherwise be taken for the entry that ends the list.
        if (index >= kListEntries)
            run.report.Problem(name, "never read: a list ends at index 255");
        else if (index > end)
            run.report.Problem(name, "never read: the list ends at its gap, " + listName + std::to_string(end));
        else if (index == end && !run.settings.ReadText(name.c_str(), entry))
            run.report.Problem(name, StoredAs(v.type, v.bytes) +
                                         ": Corvane does not read it: the list ends here, and every logon that reads "
                                         "the list this far is refused: store it as REG_SZ");
    }
    // Only entries a logon reads are compared, exactly, case included. Each repeat is reported
    // once, against its earliest twin: if 0, 1 and 2 are equal, both 1 and 2 are said to repeat 0.
    for (int index = 1; index < end; ++index)
        for (int earlier = 0; earlier < index; ++earlier)
            if (read[index] == read[earlier]) {
                run.report.Problem(ListEntryName(list, index), "repeats " + listName + std::to_string(earlier));
                break;
            }
}

} // namespace

void CheckOffline(CheckRun &run)
{
    // Must come first: the checks below read run.schema.
    run.schema = NamedSchema(run.settings);
    // Comes before the checks that call NamesProblem, so that they can see what was found here.
    CheckStoredValues(run);
    CheckLayoutSettings(run);
    CheckRequiredSettings(run);
    CheckGroupAttribute(run);
    CheckDns(run);
    CheckNumbers(run);
    CheckPort(run);
    CheckTransport(run);
    CheckOfflineCache(run);
    CheckSearchAccount(run);
    CheckList(run, L"adminGroup");
    CheckList(run, L"userGroup");
}
