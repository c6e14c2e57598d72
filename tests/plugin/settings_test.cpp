// The settings reader and the text handling, against Wine's real registry.
#include "settings.h"
#include "settings_key.h"
#include "text_conversion.h"

#include <gtest/gtest.h>

namespace {

std::vector<BYTE> Bytes(const std::wstring &units)
{
    const BYTE *data = reinterpret_cast<const BYTE *>(units.data());
    return std::vector<BYTE>(data, data + units.size() * sizeof(WCHAR));
}

// What ReadSettingText gave, with "(none)" for none.
std::string Read(const WCHAR *name)
{
    NarrowText text = ReadSettingText(name);
    return text ? std::string(text.get()) : "(none)";
}

struct TextCase {
    const char *what;
    DWORD type;
    std::vector<BYTE> stored;
    std::string expected;
};

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { SettingsKey::Reset(); }
    void TearDown() override { SettingsKey::Remove(); }
};

TEST_F(SettingsTest, TextValuesReadAsTheirUtf16BytesWhateverTheirType)
{
    const std::wstring units1023(1023, L'x'), units1024(1024, L'x');
    const DWORD sixtyFive = 65;
    const BYTE *n = reinterpret_cast<const BYTE *>(&sixtyFive);
    const TextCase cases[] = {
        {"plain text", REG_SZ, Bytes(std::wstring(L"ldap.example.org", 17)), "ldap.example.org"},
        {"expandable text keeps its references", REG_EXPAND_SZ, Bytes(std::wstring(L"%SystemRoot%\\x", 15)),
         "%SystemRoot%\\x"},
        {"multi-string reads as its first string", REG_MULTI_SZ, Bytes(std::wstring(L"first\0second\0", 14)),
         "first"},
        {"the number 65 reads as the letter A", REG_DWORD, std::vector<BYTE>(n, n + 4), "A"},
        {"zero length", REG_BINARY, {}, "(none)"},
        {"first unit zero", REG_SZ, Bytes(std::wstring(L"\0abc", 5)), "(none)"},
        {"1023 units and terminator (2048 bytes) read whole", REG_SZ, Bytes(units1023 + L'\0'),
         std::string(1023, 'x')},
        {"1024 units and terminator (2050 bytes) read none", REG_SZ, Bytes(units1024 + L'\0'), "(none)"},
        {"no terminator: the text ends with the data", REG_BINARY, Bytes(L"abc"), "abc"},
        {"odd length: the last byte is dropped", REG_BINARY, {'a', 0, 'b', 0, 'c'}, "ab"},
        {"a single byte is no text", REG_BINARY, {'a'}, "(none)"},
        {"2048 bytes without terminator would not fit a narrow block", REG_BINARY, Bytes(units1024), "(none)"},
        {"beyond ASCII: the ANSI code page's byte", REG_SZ, Bytes(std::wstring(L"caf\u00e9", 5)), "caf\xe9"},
    };
    for (const TextCase &c : cases) {
        SettingsKey::SetBytes(L"server", c.stored, c.type);
        EXPECT_EQ(Read(L"server"), c.expected) << c.what;
    }
}

TEST_F(SettingsTest, MissingValueOrKeyReadsNoneAndFalse)
{
    EXPECT_EQ(Read(L"server"), "(none)");
    EXPECT_FALSE(ReadSettingFlag(L"required"));
    SettingsKey::Remove();
    EXPECT_EQ(Read(L"server"), "(none)");
    EXPECT_FALSE(ReadSettingFlag(L"required"));
}

TEST_F(SettingsTest, AChangedValueIsSeenByTheNextRead)
{
    SettingsKey::SetText(L"base_dn", L"ou=groups,dc=example,dc=org");
    EXPECT_EQ(Read(L"base_dn"), "ou=groups,dc=example,dc=org");
    SettingsKey::SetText(L"base_dn", L"ou=teams,dc=example,dc=org");
    EXPECT_EQ(Read(L"base_dn"), "ou=teams,dc=example,dc=org");
    SettingsKey::SetNumber(L"required", 1);
    EXPECT_TRUE(ReadSettingFlag(L"required"));
    SettingsKey::SetNumber(L"required", 0);
    EXPECT_FALSE(ReadSettingFlag(L"required"));
}

TEST(TextConversion, NarrowTextAlwaysLivesInA1024ByteBlockAndIsNeverTruncated)
{
    EXPECT_FALSE(ToNarrowText(nullptr));

    NarrowText empty = ToNarrowText(L"");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty.get()[0], 0);
    EXPECT_EQ(GlobalSize(empty.get()), 1024u);

    const std::wstring fits(1023, L'a'), tooLong(1024, L'a');
    NarrowText longest = ToNarrowText(fits.c_str());
    ASSERT_TRUE(longest);
    EXPECT_EQ(std::string(longest.get()), std::string(1023, 'a'));
    EXPECT_FALSE(ToNarrowText(tooLong.c_str())) << "a 1024-byte text has no room for its zero byte";
}

TEST(TextConversion, CharactersTheCodePageLacksMapAsThePlatformMapsThemByDefault)
{
    // The user name reaches the filters so, as the README shows; code page 1252 here. The
    // platform's own default conversion is the reference, whatever the machine's code page.
    for (const WCHAR *text : {L"jos\u00e9", L"\u0101dmins", L"\u0413\u043e\u0441\u0442\u044c", L"J\u014dhn-\u4e16"}) {
        char platform[64];
        ASSERT_GT(WideCharToMultiByte(CP_ACP, 0, text, -1, platform, sizeof platform, nullptr, nullptr), 0);
        NarrowText narrow = ToNarrowText(text);
        ASSERT_TRUE(narrow);
        EXPECT_STREQ(narrow.get(), platform);
    }
    ASSERT_EQ(GetACP(), 1252u) << "the rows below are code page 1252's";
    EXPECT_STREQ(ToNarrowText(L"\u0101dmins").get(), "admins") << "best fit";
    EXPECT_STREQ(ToNarrowText(L"\u0413\u043e\u0441\u0442\u044c").get(), "?????") << "the default character";
}

TEST(TextConversion, DirectoryValuesComeThroughExactlyOrNotAtAll)
{
    const struct {
        const char *what;
        std::string utf8;
        const char *narrow; // nullptr: none
    } cases[] = {
        {"ASCII", "5001", "5001"},
        {"empty", "", ""},
        {"in the code page", "D\xC3\xA9", "D\xE9"},
        {"best fit would drop the macron", "D\xC4\x81", nullptr},
        {"beyond the code page", "\xD0\x93", nullptr},
        {"a zero byte", std::string("D1\0x", 4), nullptr},
        {"not UTF-8", "D\xE9", nullptr},
        {"a question mark of its own", "why?", "why?"},
    };
    for (const auto &c : cases) {
        NarrowText narrow = ExactNarrowFromUtf8(c.utf8.data(), static_cast<ULONG>(c.utf8.size()));
        EXPECT_EQ(narrow ? std::string(narrow.get()) : "(none)", c.narrow ? c.narrow : "(none)") << c.what;
    }
}

TEST(TextConversion, WideCopyIsExactlyTheTextAndItsZeroUnit)
{
    EXPECT_FALSE(CopyWideText(nullptr));
    WideText empty = CopyWideText(L"");
    ASSERT_TRUE(empty);
    EXPECT_EQ(GlobalSize(empty.get()), 2u);
    EXPECT_EQ(empty.get()[0], 0);

    const WCHAR original[] = L"Error connecting to server";
    WideText copy = CopyWideText(original);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), original);
    EXPECT_EQ(GlobalSize(copy.get()), sizeof original);
    EXPECT_STREQ(copy.get(), original);
}

TEST(PortText, ParsedLikeADecimalNumberWithoutRangeCheck)
{
    const struct {
        const char *text;
        ULONG port;
    } cases[] = {
        {"636", 636}, {" 636", 636}, {"\t\n 636", 636}, {"636abc", 636}, {"+636", 636},
        {"abc", 0},   {"", 0},       {" ", 0},          {"-1", 0xFFFFFFFFu}, {nullptr, 0},
        {"6 36", 6},  {"+-636", 0},  {"0389", 389},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParsePortText(c.text), c.port) << (c.text ? c.text : "(none)");
}

} // namespace
