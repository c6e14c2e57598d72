// corvane-admin check with its output redirected, as a script or a ticket gets it: setting names
// beyond ASCII (a Latin letter with a diacritic, an Arabic-Indic digit, Cyrillic, CJK) appear
// byte for byte as UTF-8, in a pipe as in a file, and the whole output decodes exactly.
#include "admin_tool.h"
#include "program_run.h"
#include "settings_key.h"
#include "test_env.h"

#include <gtest/gtest.h>

namespace {

bool IsExactUtf8(const std::string &bytes)
{
    return bytes.empty() || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                                                static_cast<int>(bytes.size()), nullptr, 0) > 0;
}

class CheckTextTest : public ::testing::Test {
protected:
    void TearDown() override { SettingsKey::Remove(); }
};

TEST_F(CheckTextTest, SettingNamesInAnyScriptPrintAsThemselves)
{
    const char kIgnored[] = ": not a setting Corvane reads: it is ignored\r\n";
    const struct {
        const char *what;
        std::wstring name;
        std::string line; // exactly as the output must hold it
    } cases[] = {
        {"Latin with a diacritic", L"s\u00EBrver", std::string("  warning: s\xC3\xABrver") + kIgnored},
        {"an Arabic-Indic digit", L"userGroup\u0663",
         "  problem: userGroup\xD9\xA3: not a name Corvane reads (the list name, then 0 to 255 without leading "
         "zeros)\r\n"},
        {"Cyrillic", L"\u0441\u0435\u0440\u0432\u0435\u0440",
         std::string("  warning: \xD1\x81\xD0\xB5\xD1\x80\xD0\xB2\xD0\xB5\xD1\x80") + kIgnored},
        {"CJK", L"\u670D\u52A1\u5668", std::string("  warning: \xE6\x9C\x8D\xE5\x8A\xA1\xE5\x99\xA8") + kIgnored},
    };
    SettingsKey::ConfigureExampleOrg(LdapPort());
    SettingsKey::ListAdminsStaffAndDevelopers();
    for (const auto &c : cases)
        SettingsKey::SetText(c.name, L"cn=staff,ou=groups,dc=example,dc=org");
    for (const StreamKind output : {StreamKind::kPipe, StreamKind::kFile}) {
        const ProgramRun run = RunProgram(L"corvane-admin.exe", L"check", "", StreamKind::kPipe, output);
        const std::string trace = std::string(output == StreamKind::kPipe ? "pipe" : "file") + "\nstdout:\n" +
                                  Printable(run.output) + "\nstderr:\n" + Printable(run.errors);
        EXPECT_EQ(run.exitCode, 1u) << trace;
        EXPECT_TRUE(IsExactUtf8(run.output)) << trace;
        EXPECT_EQ(run.errors, "") << trace;
        for (const auto &c : cases) {
            EXPECT_EQ(c.line.substr(11, Utf8(c.name).size()), Utf8(c.name)) << c.what << ": the expected bytes";
            EXPECT_NE(run.output.find(c.line), std::string::npos) << c.what << " (" << trace << ")";
        }
        EXPECT_NE(run.output.find("\r\n1 problem\r\n"), std::string::npos) << trace;
    }
}

} // namespace
