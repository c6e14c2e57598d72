// The settings reader and the text handling, against Wine's real registry.
#include "settings.h"
#include "settings_key.h"
#include "text_conversion.h"

#include <gtest/gtest.h>

namespace {

// Adds no terminator. A case that wants one must include the zero unit in its text, which lets the
// table store unterminated values as well.
std::vector<BYTE> Bytes(const std::wstring &units)
{
    const BYTE *data = reinterpret_cast<const BYTE *>(units.data());
    return std::vector<BYTE>(data, data + units.size() * sizeof(WCHAR));
}

// What the reader gave for a text setting, with "(none)" for none and "(does not read)" for a
// value stored as another type.
std::string Read(const WCHAR *name)
{
    NarrowText text;
    if (!SettingsReader::Open().ReadNarrowText(name, text))
        return "(does not read)";
    return text ? std::string(text.get()) : "(none)";
}

bool ReadFlag(const WCHAR *name) { return SettingsReader::Open(false).ReadFlag(name); }

// Type and bytes are set separately, so a case can pair a registry type with data that does not
// suit it.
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

TEST_F(SettingsTest, TextValuesReadAsUtf16WhenStoredAsText)
{
    const std::wstring units1023(1023, L'x'), units1024(1024, L'x');
    const DWORD sixtyFive = 65;
    const BYTE *n = reinterpret_cast<const BYTE *>(&sixtyFive);
    const TextCase cases[] = {
        {"plain text", REG_SZ, Bytes(std::wstring(L"ldap.example.org", 17)), "ldap.example.org"},
        {"expandable text keeps its references", REG_EXPAND_SZ, Bytes(std::wstring(L"%SystemRoot%\\x", 15)),
         "%SystemRoot%\\x"},
        {"multi-string is no text setting", REG_MULTI_SZ, Bytes(std::wstring(L"first\0second\0", 14)),
         "(does not read)"},
        {"the number 65 is no text", REG_DWORD, std::vector<BYTE>(n, n + 4), "(does not read)"},
        {"binary is no text", REG_BINARY, Bytes(L"abc"), "(does not read)"},
        {"zero length", REG_SZ, {}, "(none)"},
        {"first unit zero", REG_SZ, Bytes(std::wstring(L"\0abc", 5)), "(none)"},
        {"1023 units and terminator (2048 bytes) read whole", REG_SZ, Bytes(units1023 + L'\0'),
         std::string(1023, 'x')},
        {"1024 units and terminator (2050 bytes) read none", REG_SZ, Bytes(units1024 + L'\0'), "(none)"},
        {"no terminator: the text ends with the data", REG_SZ, Bytes(L"abc"), "abc"},
        {"odd length: the last byte is dropped", REG_SZ, {'a', 0, 'b', 0, 'c'}, "ab"},
        {"a single byte is no text", REG_SZ, {'a'}, "(none)"},
        {"2048 bytes without terminator would not fit a narrow block", REG_SZ, Bytes(units1024), "(none)"},
        {"too long and not text: does not read", REG_BINARY, Bytes(units1024 + L'\0'), "(does not read)"},
        {"beyond ASCII: its UTF-8", REG_SZ, Bytes(std::wstring(L"caf\u00e9", 5)), "caf\xc3\xa9"},
        {"a lone surrogate reads as none", REG_SZ, Bytes(std::wstring(L"ca\xD800" L"f", 5)), "(none)"},
    };
    for (const TextCase &c : cases) {
        SettingsKey::SetBytes(L"server", c.stored, c.type);
        EXPECT_EQ(Read(L"server"), c.expected) << c.what;
    }
}

TEST_F(SettingsTest, MissingValueOrKeyReadsNoneAndFalse)
{
    EXPECT_EQ(Read(L"server"), "(none)");
    EXPECT_FALSE(ReadFlag(L"required"));
    SettingsKey::Remove();
    EXPECT_EQ(Read(L"server"), "(none)");
    EXPECT_FALSE(ReadFlag(L"required"));
}

TEST_F(SettingsTest, AChangedValueIsSeenByTheNextRead)
{
    SettingsKey::SetText(L"base_dn", L"ou=groups,dc=example,dc=org");
    EXPECT_EQ(Read(L"base_dn"), "ou=groups,dc=example,dc=org");
    SettingsKey::SetText(L"base_dn", L"ou=teams,dc=example,dc=org");
    EXPECT_EQ(Read(L"base_dn"), "ou=teams,dc=example,dc=org");
    SettingsKey::SetNumber(L"required", 1);
    EXPECT_TRUE(ReadFlag(L"required"));
    SettingsKey::SetNumber(L"required", 0);
    EXPECT_FALSE(ReadFlag(L"required"));
}

TEST_F(SettingsTest, NumbersReadOnlyAsFourByteDwords)
{
    const DWORD seven = 7;
    const BYTE *n = reinterpret_cast<const BYTE *>(&seven);
    const struct {
        const char *what;
        DWORD type;
        std::vector<BYTE> stored;
        bool reads;
        DWORD number;
    } cases[] = {
        {"a REG_DWORD", REG_DWORD, std::vector<BYTE>(n, n + 4), true, 7},
        {"the same bytes as REG_BINARY", REG_BINARY, std::vector<BYTE>(n, n + 4), false, 0},
        {"the digit as text", REG_SZ, Bytes(std::wstring(L"7", 2)), false, 0},
        {"a REG_QWORD", REG_QWORD, {7, 0, 0, 0, 0, 0, 0, 0}, false, 0},
        {"a REG_DWORD of two bytes", REG_DWORD, {7, 0}, false, 0},
    };
    for (const auto &c : cases) {
        SettingsKey::SetBytes(L"timeout", c.stored, c.type);
        SettingsReader reader = SettingsReader::Open();
        DWORD number = 99;
        EXPECT_EQ(reader.ReadNumber(L"timeout", 15, number), c.reads) << c.what;
        if (c.reads) {
            EXPECT_EQ(number, c.number) << c.what;
        }
        EXPECT_EQ(reader.EveryValueRead(), c.reads) << c.what << ": the reader remembers a value it could not read";
    }
    SettingsKey::Delete(L"timeout");
    DWORD number = 0;
    EXPECT_TRUE(SettingsReader::Open().ReadNumber(L"timeout", 15, number));
    EXPECT_EQ(number, 15u) << "missing: the fallback";
}

// Group Policy rewrites a key in place, or deletes its values and writes them again; the search
// account's password lives in a subkey. Each is a change the open reader must see, and reading
// alone is none.
TEST_F(SettingsTest, TheReaderSeesEveryChangeMadeAfterItOpened)
{
    SettingsKey::SetText(L"base_dn", L"ou=groups,dc=example,dc=org");
    const struct {
        const char *what;
        void (*change)();
    } cases[] = {
        {"a value written over", [] { SettingsKey::SetText(L"base_dn", L"ou=teams,dc=example,dc=org"); }},
        {"a value deleted and written again", [] {
             SettingsKey::Delete(L"base_dn");
             SettingsKey::SetText(L"base_dn", L"ou=groups,dc=example,dc=org");
         }},
        {"a new value", [] { SettingsKey::SetText(L"userGroup7", L"cn=staff,ou=groups,dc=example,dc=org"); }},
        {"the search account's subkey", [] {
             HKEY secret = nullptr;
             ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, CORVANE_SETTINGS_KEY L"\\Secret", 0, nullptr, 0,
                                       KEY_SET_VALUE, nullptr, &secret, nullptr),
                       ERROR_SUCCESS);
             const BYTE blob[] = {1, 2, 3};
             EXPECT_EQ(RegSetValueExW(secret, L"bind_password", 0, REG_BINARY, blob, sizeof blob), ERROR_SUCCESS);
             RegCloseKey(secret);
         }},
    };
    for (const auto &c : cases) {
        SettingsReader reader = SettingsReader::Open();
        WideText text;
        reader.ReadText(L"base_dn", text);
        EXPECT_FALSE(reader.Changed()) << c.what << ": nothing changed yet";
        c.change();
        EXPECT_TRUE(reader.Changed()) << c.what;
    }
    SettingsKey::Remove();
    EXPECT_FALSE(SettingsReader::Open().Changed()) << "no key: nothing read, nothing to mix";
}

TEST(TextConversion, NarrowTextAlwaysLivesInA1024ByteBlockAndIsNeverTruncated)
{
    EXPECT_FALSE(ToNarrowText(nullptr));

    NarrowText empty = ToNarrowText(L"");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty.get()[0], 0);
    // The block has its full size even for an empty text, so its size says nothing about the
    // length of the text.
    EXPECT_EQ(GlobalSize(empty.get()), 1024u);

    // 1023 characters and the zero byte fill the 1024-byte block exactly. One more gives no text
    // at all instead of a shortened one.
    const std::wstring fits(1023, L'a'), tooLong(1024, L'a');
    NarrowText longest = ToNarrowText(fits.c_str());
    ASSERT_TRUE(longest);
    EXPECT_EQ(std::string(longest.get()), std::string(1023, 'a'));
    EXPECT_FALSE(ToNarrowText(tooLong.c_str())) << "a 1024-byte text has no room for its zero byte";
}

TEST(TextConversion, NamesBecomeTheirExactUtf8OrNothing)
{
    // No code page: a look-alike keeps its own bytes, and a text that has no exact UTF-8 (a
    // surrogate without its partner) converts to none rather than to a repaired text.
    const struct {
        const char *what;
        std::wstring text;
        const char *utf8; // nullptr: none
    } cases[] = {
        {"ASCII", L"alice", "alice"},
        {"Latin-1", L"jos\u00e9", "jos\xC3\xA9"},
        {"a macron, which best fit would drop", L"\u0101lice", "\xC4\x81lice"},
        {"fullwidth", L"\uFF41lice", "\xEF\xBD\x81lice"},
        {"Cyrillic", L"\u0438\u0432\u0430\u043d", "\xD0\xB8\xD0\xB2\xD0\xB0\xD0\xBD"},
        {"beyond the BMP", L"a\U0001F600", "a\xF0\x9F\x98\x80"},
        {"a lone high surrogate", L"ab\xD800" L"c", nullptr},
        {"a lone low surrogate", L"\xDC00", nullptr},
        {"a high surrogate at the end", L"abc\xD83D", nullptr},
    };
    for (const auto &c : cases) {
        NarrowText narrow = ToNarrowText(c.text.c_str());
        EXPECT_EQ(narrow ? std::string(narrow.get()) : "(none)", c.utf8 ? c.utf8 : "(none)") << c.what;
        // The check must agree with the conversion on each of these short texts. It concerns
        // exactness, while the size limit is tested separately below.
        EXPECT_EQ(IsExactText(c.text.c_str()), c.utf8 != nullptr) << c.what;
    }
    // The euro sign takes three bytes in UTF-8, so 341 of them make 1023 bytes and fit with the
    // zero byte, while 342 make 1026. The limit thus counts bytes of UTF-8, not characters.
    const std::wstring threeByteChars(341, L'\u20ac'), oneMore(342, L'\u20ac');
    EXPECT_TRUE(ToNarrowText(threeByteChars.c_str())) << "1023 bytes of UTF-8";
    EXPECT_FALSE(ToNarrowText(oneMore.c_str())) << "1026 bytes do not fit the block";
}

TEST(TextConversion, DirectoryValuesComeThroughExactlyOrNotAtAll)
{
    const struct {
        const char *what;
        // Held as a std::string so that its length is known apart from any zero byte. With
        // "D1\0x", a conversion that stopped at the zero would yield "D1", a different value that
        // looks valid.
        std::string utf8;
        const wchar_t *wide; // nullptr: not exact
    } cases[] = {
        {"ASCII", "5001", L"5001"},
        {"empty", "", L""},
        {"Latin-1", "D\xC3\xA9", L"D\u00e9"},
        {"a macron", "D\xC4\x81", L"D\u0101"},
        {"beyond the BMP", "\xF0\x9F\x98\x80", L"\U0001F600"},
        {"a zero byte", std::string("D1\0x", 4), nullptr},
        {"a lone FF", "a\xFF", nullptr},
        {"cut short", "\xE2\x82", nullptr},
        {"overlong", "\xC1\xA1", nullptr},
        {"an overlong zero", "\xC0\x80", nullptr},
        {"a surrogate in UTF-8", "\xED\xA0\x80", nullptr},
        {"past U+10FFFF", "\xF4\x90\x80\x80", nullptr},
        {"a continuation byte first", "\x80", nullptr},
    };
    // Several malformed inputs would decode to something plausible if the rules were relaxed: C1
    // A1 would give "a", C0 80 a zero, ED A0 80 the surrogate D800 and F4 90 80 80 the value
    // 110000 hex, just past the last code point.
    for (const auto &c : cases) {
        EXPECT_EQ(IsExactUtf8(c.utf8.data(), static_cast<ULONG>(c.utf8.size())), c.wide != nullptr) << c.what;
        WideText wide = WideFromUtf8(c.utf8.data(), static_cast<ULONG>(c.utf8.size()));
        EXPECT_EQ(wide ? std::wstring(wide.get()) : L"(none)", c.wide ? c.wide : L"(none)") << c.what;
    }
    // U+FFFD is the replacement character that lenient decoders put in place of malformed input,
    // so finding it in a DN hints that the text was altered on the way.
    EXPECT_TRUE(HoldsRepairMark(L"cn=\uFFFD,dc=example,dc=org"));
    EXPECT_FALSE(HoldsRepairMark(L"cn=staff,dc=example,dc=org"));
}

TEST(TextConversion, WideCopyIsExactlyTheTextAndItsZeroUnit)
{
    EXPECT_FALSE(CopyWideText(nullptr));
    WideText empty = CopyWideText(L"");
    ASSERT_TRUE(empty);
    // One zero unit is two bytes. Unlike the narrow text with its fixed block, the wide copy is
    // allocated to measure.
    EXPECT_EQ(GlobalSize(empty.get()), 2u);
    EXPECT_EQ(empty.get()[0], 0);

    const WCHAR original[] = L"Error connecting to server";
    WideText copy = CopyWideText(original);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), original);
    // 26 characters and the zero unit make 27 units, or 54 bytes.
    EXPECT_EQ(GlobalSize(copy.get()), sizeof original);
    EXPECT_STREQ(copy.get(), original);
}

// Leading white space and a single sign are accepted, then decimal digits up to the first other
// character: "6 36" gives 6, "+-636" gives 0, and "0389" is not taken as octal. "-1" wraps around
// to 0xFFFFFFFF. Null, empty and non-numeric texts all give 0, so the result alone cannot tell
// them from a written zero.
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
