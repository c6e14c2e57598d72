// corvane-admin explain with its output redirected, as a script or a ticket gets it: both streams
// are UTF-8 that decodes exactly, the Cyrillic names appear as the directory spells them, and the
// password typed never appears, in UTF-8 or in UTF-16.
#include "admin_tool.h"
#include "program_run.h"
#include "settings_key.h"
#include "test_env.h"

#include <gtest/gtest.h>

namespace {

// Serves both as the stored setting and as the DN expected in the output. The escapes keep its
// value independent of the encoding the compiler assumes for the source.
const WCHAR kAdminGroup[] = L"cn=\u0410\u0434\u043c\u0438\u043d,ou=groups,dc=example,dc=org"; // cn=Админ

// The text as it lies in memory, two bytes per unit on Windows, with no terminator or byte order
// mark. The explicit length keeps the zero bytes: "pw" gives 70 00 77 00.
std::string Utf16Bytes(const std::wstring &text)
{
    return std::string(reinterpret_cast<const char *>(text.data()), text.size() * sizeof(WCHAR));
}

// The bytes as exact UTF-8; false when any of them is not.
bool DecodeExactly(const std::string &bytes, std::wstring &text)
{
    text.clear();
    // MultiByteToWideChar fails on a length of 0, so without this an empty standard error would
    // count as invalid.
    if (bytes.empty())
        return true;
    // With no buffer the call only returns the number of UTF-16 units needed; the flag makes a
    // malformed sequence return 0 instead of a replacement character.
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                                          nullptr, 0);
    if (units <= 0)
        return false;
    text.resize(static_cast<size_t>(units));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), &text[0], units);
    return true;
}

class ExplainTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SettingsKey::ConfigureExampleOrg(LdapPort());
        // Puts the Cyrillic group in the administrator list, so its DN has to survive being read
        // from the settings, compared and printed.
        SettingsKey::SetText(L"adminGroup0", kAdminGroup);
        SettingsKey::SetText(L"userGroup0", L"cn=staff,ou=groups,dc=example,dc=org");
    }
    void TearDown() override { SettingsKey::Remove(); }
};

TEST_F(ExplainTextTest, OutputIsUtf8AndNeverHoldsThePassword)
{
    const struct {
        const char *what;
        const wchar_t *user;
        // Kept wide so that both byte forms searched for below come from one value.
        std::wstring password;
        std::wstring name; // a Cyrillic DN the output must show
        const char *decision;
    } cases[] = {
        {"a Cyrillic password", L"olga", L"\u043f\u0430\u0440\u043e\u043b\u044c-olga", kAdminGroup,
         "decision: allowed as an administrator"},
        {"a Cyrillic uid", L"\u0438\u0432\u0430\u043d", L"ivan-ru-pw",
         L"uid=\u0438\u0432\u0430\u043d,ou=people,dc=example,dc=org", "decision: allowed"},
        {"a Cyrillic group", L"ivan", L"ivan-pw", kAdminGroup, "decision: allowed as an administrator"},
    };
    for (const auto &c : cases)
        for (const StreamKind output : {StreamKind::kPipe, StreamKind::kFile}) {
            const ProgramRun run = RunProgram(L"corvane-admin.exe", std::wstring(L"explain ") + c.user,
                                              Utf8(c.password) + "\n", StreamKind::kPipe, output);
            const std::string trace = std::string(c.what) + (output == StreamKind::kPipe ? " (pipe)" : " (file)") +
                                      "\nstdout:\n" + Printable(run.output) + "\nstderr:\n" + Printable(run.errors);
            EXPECT_EQ(run.exitCode, 0u) << trace;
            std::wstring text, errors;
            EXPECT_TRUE(DecodeExactly(run.output, text)) << trace << ": standard output is not UTF-8";
            EXPECT_TRUE(DecodeExactly(run.errors, errors)) << trace << ": standard error is not UTF-8";
            // Searched in the decoded text, which stays empty if decoding failed, so this check
            // then fails as well.
            EXPECT_NE(text.find(c.name), std::wstring::npos) << trace << ": the Cyrillic DN, decoded";
            EXPECT_NE(run.output.find(c.decision), std::string::npos) << trace;
            for (const std::string &stream : {run.output, run.errors}) {
                EXPECT_EQ(stream.find(Utf8(c.password)), std::string::npos) << trace << ": the password in UTF-8";
                // An ASCII password written as wide characters has a zero byte after each letter,
                // which the UTF-8 search would miss.
                EXPECT_EQ(stream.find(Utf16Bytes(c.password)), std::string::npos) << trace << ": in UTF-16";
            }
        }
}

} // namespace
