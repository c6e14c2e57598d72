#include "stored_value_check.h"

#include "setting_names.h"
#include "stored_type_text.h"
#include "text_conversion.h"
#include "utf8_text.h"

#include <wchar.h>

namespace {

std::string StoredAs(const StoredValue &v) { return ::StoredAs(v.type, v.bytes); }

// nesting and timeout, through the plug-in's reader; `required` is read as a flag, with the numbers;
// the offline cache's, whose type matters only when the cache is on, with the cache.
void CheckNumberType(CheckRun &run, const std::wstring &name, const StoredValue &v)
{
    if (SameSettingName(name.c_str(), L"required") || IsOfflineCacheSetting(name))
        return;
    DWORD number = 0;
    if (run.settings.ReadNumber(name.c_str(), 0, number))
        return;
    const char *unit = SameSettingName(name.c_str(), L"timeout") ? "seconds" : "levels";
    run.report.Problem(name, std::string("not understood (a REG_DWORD of ") + unit + "): every logon is refused: " +
                                 StoredAs(v) + ", which Corvane does not read: store a REG_DWORD");
}

// A text setting that the reader reads: what its type and length make of it.
void CheckText(CheckRun &run, const std::wstring &name, const StoredValue &v, const WCHAR *read)
{
    if (!read) {
        if (v.bytes > kSettingTextBytes)
            run.report.Problem(name, "longer than 1,023 characters (" + StoredAs(v) + "): it reads as not set");
        else
            run.report.Problem(name, "empty: it reads as not set");
        return;
    }
    if (v.type == REG_EXPAND_SZ) {
        const std::string readAs = StoredAs(v) + ": it reads as " + Quoted(read);
        if (!wcschr(read, L'%'))
            run.report.Warning(name, readAs + " (Corvane expands nothing): store it as REG_SZ");
        else
            run.report.Problem(name,
                               readAs + ", unexpanded (Corvane expands nothing): store the text itself as REG_SZ");
    }
    if (!IsListEntryName(name) && IsExactTextSetting(name) && !IsExactText(read))
        run.report.Problem(name, "not exact UTF-16 text (it holds half of a surrogate pair): every logon is refused");
}

void CheckStoredValue(CheckRun &run, const std::wstring &name, const StoredValue &v)
{
    if (IsNumberSetting(name)) {
        CheckNumberType(run, name, v);
        return;
    }
    const bool listed = IsListEntryName(name);
    if (!listed && !IsTextSetting(name)) {
        // The lists' misspelt names are reported with the lists.
        if (!StartsAsList(name, L"adminGroup") && !StartsAsList(name, L"userGroup"))
            run.report.Warning(name, "not a setting Corvane reads: it is ignored");
        return;
    }
    WideText read;
    if (!run.settings.ReadText(name.c_str(), read)) {
        if (!listed)
            run.report.Problem(name, StoredAs(v) + ": Corvane does not read it: every logon is refused: store it as "
                                                   "REG_SZ");
        return;
    }
    CheckText(run, name, v, read.get());
}

} // namespace

void CheckStoredValues(CheckRun &run)
{
    for (const auto &[name, v] : run.values)
        CheckStoredValue(run, name, v);
}
