// A password piped (or redirected from a file) into either console program: UTF-8, exactly, one
// line of at most 1023 UTF-16 units; a longer line, or bytes that are not UTF-8, are refused with a
// message and no logon, never cut short or repaired. olga's password is Cyrillic, пароль-olga.
#include "beside_program.h"
#include "program_run.h"
#include "settings_key.h"
#include "slapd_log.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const char kOlgaPassword[] = "\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C-olga"; // пароль-olga
const char kCyrillicYa[] = "\xD1\x8F";                                                 // я, 2 bytes, 1 unit
const char kBeyondBmp[] = "\xF0\x9F\x98\x80";                                          // U+1F600, 2 units
const char kOlgaSearch[] = "filter=\"(uid=olga)\"";

enum class Outcome { kAllowed, kNoPassword, kWrongPassword, kTooLong, kNotUtf8 };

struct InputCase {
    const char *what;
    std::string bytes;
    Outcome outcome;
};

std::string Repeat(const std::string &text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

std::vector<InputCase> InputCases()
{
    const std::string olga = kOlgaPassword;
    return {
        {"UTF-8, LF", olga + "\n", Outcome::kAllowed},
        {"UTF-8, CR LF", olga + "\r\n", Outcome::kAllowed},
        {"UTF-8 without a line end", olga, Outcome::kAllowed},
        {"the first line only", olga + "\nsecond line\n", Outcome::kAllowed},
        {"no input", "", Outcome::kNoPassword},
        {"an empty line", "\n", Outcome::kNoPassword},
        {"an empty line, CR LF", "\r\n", Outcome::kNoPassword},
        {"1023 characters", std::string(1023, 'x') + "\n", Outcome::kWrongPassword},
        {"1023 Cyrillic characters", Repeat(kCyrillicYa, 1023) + "\r\n", Outcome::kWrongPassword},
        {"1023 units, the last two a pair", std::string(1021, 'x') + kBeyondBmp + "\n", Outcome::kWrongPassword},
        {"1024 characters", std::string(1024, 'x') + "\n", Outcome::kTooLong},
        {"1024 units, the last two a pair", std::string(1022, 'x') + kBeyondBmp + "\n", Outcome::kTooLong},
        {"1100 Cyrillic characters", Repeat(kCyrillicYa, 1100) + "\n", Outcome::kTooLong},
        {"5000 bytes and no line end", std::string(5000, 'x'), Outcome::kTooLong},
        {"the password in code page 1251", "\xEF\xE0\xF0\xEE\xEB\xFC-olga\n", Outcome::kNotUtf8},
        {"an overlong encoding", olga + "\xC0\xAF\n", Outcome::kNotUtf8},
        {"an encoded surrogate", "\xED\xA0\x80" + olga + "\n", Outcome::kNotUtf8},
        {"a sequence cut short at the end", olga + "\xD0\n", Outcome::kNotUtf8},
        {"a zero byte", std::string(kOlgaPassword, 6) + std::string(1, '\0') + (olga.c_str() + 6) + "\n",
         Outcome::kNotUtf8},
    };
}

const StreamKind kInputKinds[] = {StreamKind::kPipe, StreamKind::kFile};
const char *KindName(StreamKind kind) { return kind == StreamKind::kPipe ? "pipe" : "file"; }

bool Holds(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

std::string Trace(const InputCase &c, StreamKind kind, const ProgramRun &run)
{
    return std::string(c.what) + " (" + KindName(kind) + ")\nstdout:\n" + Printable(run.output) + "\nstderr:\n" +
           Printable(run.errors);
}

// What `program` says of a line it refuses.
std::string Refusal(const char *program, Outcome outcome)
{
    return std::string(program) + (outcome == Outcome::kTooLong
                                       ? ": password too long: at most 1023 characters"
                                       : ": password refused: standard input is not UTF-8 text");
}

class PasswordInputTest : public ::testing::Test {
protected:
    void SetUp() override { Configure(LdapPort()); }
    void TearDown() override { SettingsKey::Remove(); }

    static void Configure(int port)
    {
        SettingsKey::ConfigureExampleOrg(port);
        SettingsKey::SetText(L"adminGroup0", L"cn=\u0410\u0434\u043c\u0438\u043d,ou=groups,dc=example,dc=org");
        SettingsKey::SetText(L"userGroup0", L"cn=staff,ou=groups,dc=example,dc=org");
    }
    static ProgramRun Logon(const std::string &input, StreamKind kind)
    {
        return RunProgram(L"logonhost.exe", L"\"" + BesideThisProgram(L"Corvane.dll") + L"\" logon olga", input,
                          kind);
    }
    // A refused line is an error with its message, and starts no logon: nothing of one is printed
    // (`logonMark`), and the directory never hears of the user.
    void ExpectRefused(const ProgramRun &run, Outcome outcome, const char *program, const char *logonMark,
                       const std::string &trace) const
    {
        EXPECT_EQ(run.exitCode, 2u) << trace;
        EXPECT_TRUE(Holds(run.errors, Refusal(program, outcome))) << trace;
        EXPECT_FALSE(Holds(run.output, logonMark)) << trace << ": no logon printed";
        EXPECT_EQ(log.Matching(kOlgaSearch).size(), 0u) << trace << ": no search for the user";
    }

    SlapdLog log;
};

TEST_F(PasswordInputTest, Logonhost)
{
    for (const StreamKind kind : kInputKinds)
        for (const InputCase &c : InputCases()) {
            log.Mark();
            const ProgramRun run = Logon(c.bytes, kind);
            const std::string trace = Trace(c, kind, run);
            switch (c.outcome) {
            case Outcome::kAllowed:
                EXPECT_EQ(run.exitCode, 0u) << trace;
                EXPECT_TRUE(Holds(run.output, "result: 1 (allowed)") && Holds(run.output, "isAdmin: set")) << trace;
                break;
            case Outcome::kNoPassword:
            case Outcome::kWrongPassword:
                EXPECT_EQ(run.exitCode, 1u) << trace;
                EXPECT_TRUE(Holds(run.output, "result: 0 (refused)")) << trace;
                EXPECT_EQ(log.Matching(kOlgaSearch).size(), 1u) << trace << ": the logon was made";
                break;
            case Outcome::kTooLong:
            case Outcome::kNotUtf8:
                ExpectRefused(run, c.outcome, "logonhost", "result:", trace);
                break;
            }
        }
}

TEST_F(PasswordInputTest, Explain)
{
    for (const StreamKind kind : kInputKinds)
        for (const InputCase &c : InputCases()) {
            log.Mark();
            const ProgramRun run = RunProgram(L"corvane-admin.exe", L"explain olga", c.bytes, kind);
            const std::string trace = Trace(c, kind, run);
            switch (c.outcome) {
            case Outcome::kAllowed:
                EXPECT_EQ(run.exitCode, 0u) << trace;
                EXPECT_TRUE(Holds(run.output, "decision: allowed as an administrator")) << trace;
                break;
            case Outcome::kNoPassword:
                EXPECT_EQ(run.exitCode, 1u) << trace;
                EXPECT_TRUE(Holds(run.output, "but no password was given to check")) << trace;
                break;
            case Outcome::kWrongPassword:
                EXPECT_EQ(run.exitCode, 1u) << trace;
                EXPECT_TRUE(Holds(run.output, "but the directory refused the password")) << trace;
                break;
            case Outcome::kTooLong:
            case Outcome::kNotUtf8:
                ExpectRefused(run, c.outcome, "corvane-admin", "decision:", trace);
                break;
            }
        }
}

// The stored password is the line as read: the search account binds with it to the server that
// refuses anonymous binds, where olga's own logon then goes through.
TEST_F(PasswordInputTest, SetBindPassword)
{
    for (const StreamKind kind : kInputKinds)
        for (const InputCase &c : InputCases()) {
            Configure(NoAnonPort());
            SettingsKey::SetText(L"bind_dn", L"uid=olga,ou=people,dc=example,dc=org");
            const ProgramRun run = RunProgram(L"corvane-admin.exe", L"set-bind-password", c.bytes, kind);
            const std::string trace = Trace(c, kind, run);
            HKEY secret = nullptr;
            const bool stored = RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Velmo\\Corvane\\Secret", 0, KEY_READ,
                                              &secret) == ERROR_SUCCESS;
            if (stored)
                RegCloseKey(secret);
            std::string refusal;
            switch (c.outcome) {
            case Outcome::kAllowed:
            case Outcome::kWrongPassword: {
                EXPECT_EQ(run.exitCode, 0u) << trace;
                EXPECT_TRUE(Holds(run.output, "search account password stored")) << trace;
                const ProgramRun logon = Logon(std::string(kOlgaPassword) + "\n", StreamKind::kPipe);
                EXPECT_EQ(Holds(logon.output, "result: 1 (allowed)"), c.outcome == Outcome::kAllowed)
                    << trace << "\nthe logon with the stored password:\n" << Printable(logon.output);
                break;
            }
            case Outcome::kNoPassword:
                refusal = "corvane-admin: no password given";
                break;
            case Outcome::kTooLong:
            case Outcome::kNotUtf8:
                refusal = Refusal("corvane-admin", c.outcome);
                break;
            }
            if (!refusal.empty()) {
                EXPECT_EQ(run.exitCode, 1u) << trace;
                EXPECT_TRUE(Holds(run.errors, refusal)) << trace;
                EXPECT_FALSE(stored) << trace << ": nothing stored";
            }
        }
}

} // namespace
