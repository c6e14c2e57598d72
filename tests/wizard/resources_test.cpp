// Ambrecote.exe's resources as stored in the file: template 102, icon group 128, version record.
#include "beside_program.h"
#include "template_table.h"
#include "version_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::wstring ProgramPath() { return BesideThisProgram(L"Ambrecote.exe"); }

// Reads a DLGTEMPLATEEX field by field.
class TemplateReader {
public:
    explicit TemplateReader(const BYTE *data) : p_(data) {}
    // memcpy reads the field whatever the alignment of p_, which then moves past it. The calls
    // must therefore follow the template's field order, and a field of no interest still has to be
    // read.
    WORD Word() { WORD v; memcpy(&v, p_, 2); p_ += 2; return v; }
    DWORD Dword() { DWORD v; memcpy(&v, p_, 4); p_ += 4; return v; }
    short Short() { return static_cast<short>(Word()); }
    // A name or ordinal: 0 none, 0xFFFF then an ordinal, else a zero-terminated wide text.
    std::string NameOrOrdinal()
    {
        // The first word decides the form. 0xFFFF followed by 128 gives "#128", the form
        // kClassAtoms holds; 'E', 'd', 'i', 't', 0 gives "Edit".
        WORD first = Word();
        if (first == 0)
            return "";
        if (first == 0xFFFF)
            return "#" + std::to_string(Word());
        std::string text(1, static_cast<char>(first));
        for (WORD c; (c = Word()) != 0;)
            text += c < 0x80 ? static_cast<char>(c) : '?';
        return text;
    }
    void AlignDword()
    {
        // Aligns the address and not the offset from the template's start, which comes to the same
        // because resource data itself starts on a DWORD boundary.
        while (reinterpret_cast<UINT_PTR>(p_) & 3)
            ++p_;
    }
    void Skip(size_t bytes) { p_ += bytes; }

private:
    const BYTE *p_;
};

// Maps the program as data, so none of its code runs and the handle serves resource calls only.
// Pointers from Resource lead into this mapping and end with the Module.
struct Module {
    Module() : handle(LoadLibraryExW(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {}
    ~Module() { if (handle) FreeLibrary(handle); }
    HMODULE handle;
};

const BYTE *Resource(HMODULE module, LPCWSTR type, LPCWSTR name, DWORD *size = nullptr)
{
    // FindResourceW takes the name before the type, the reverse of this function's parameters. A
    // missing resource gives null and leaves *size untouched.
    HRSRC found = FindResourceW(module, name, type);
    if (!found)
        return nullptr;
    if (size)
        *size = SizeofResource(module, found);
    return static_cast<const BYTE *>(LockResource(LoadResource(module, found)));
}

const char *kClassAtoms[] = {"#128", "#129", "#130"}; // Button, Edit, Static

// Turns a predefined class's ordinal into the name the table uses; a class stored by name passes
// unchanged.
std::string ClassName(const std::string &stored)
{
    if (stored == kClassAtoms[0]) return "Button";
    if (stored == kClassAtoms[1]) return "Edit";
    if (stored == kClassAtoms[2]) return "Static";
    return stored;
}

TEST(ProgramResources, Template102InTheFileHoldsEveryControlAsTabled)
{
    Module exe;
    ASSERT_NE(exe.handle, nullptr);
    const BYTE *data = Resource(exe.handle, MAKEINTRESOURCEW(5) /* RT_DIALOG */, MAKEINTRESOURCEW(102));
    ASSERT_NE(data, nullptr) << "no dialog template 102";
    TemplateReader t(data);
    EXPECT_EQ(t.Word(), 1);      // dlgVer
    EXPECT_EQ(t.Word(), 0xFFFF); // DLGTEMPLATEEX
    t.Dword();                   // helpID
    EXPECT_EQ(t.Dword(), 0x00040000u) << "extended style";
    EXPECT_EQ(t.Dword(), 0x90C800C0u) << "style";
    EXPECT_EQ(t.Word(), std::size(kTemplate102)) << "17 controls";
    EXPECT_EQ(t.Short(), 0);
    EXPECT_EQ(t.Short(), 0);
    EXPECT_EQ(t.Short(), 339);
    EXPECT_EQ(t.Short(), 217);
    EXPECT_EQ(t.NameOrOrdinal(), "") << "no menu";
    EXPECT_EQ(t.NameOrOrdinal(), "") << "the standard dialog class";
    EXPECT_EQ(t.NameOrOrdinal(), "Quorvine Configuration for Halvex Pelinor Server 4.x");
    // The font fields follow the title only because the style checked above includes DS_SETFONT
    // (0x40).
    EXPECT_EQ(t.Word(), 8) << "point size";
    t.Word();  // weight
    t.Word();  // italic, charset
    EXPECT_EQ(t.NameOrOrdinal(), "MS Sans Serif");

    for (const TemplateControl &c : kTemplate102) {
        // Each control entry starts on a DWORD boundary, while the texts and creation data before
        // it can end off one. Without this step every later field would be read from the wrong
        // place.
        t.AlignDword();
        t.Dword(); // helpID
        EXPECT_EQ(t.Dword(), 0u) << "extended style of " << c.id;
        EXPECT_EQ(t.Dword(), c.style | WS_CHILD | WS_VISIBLE) << "style of control " << c.id << " " << c.className;
        EXPECT_EQ(t.Short(), c.x);
        EXPECT_EQ(t.Short(), c.y);
        EXPECT_EQ(t.Short(), c.cx);
        EXPECT_EQ(t.Short(), c.cy);
        // The ID is a DWORD in this format. Cut to 16 bits and sign-extended, both 0xFFFF and
        // 0xFFFFFFFF give the table's -1.
        EXPECT_EQ(static_cast<int>(static_cast<short>(t.Dword())), c.id);
        EXPECT_EQ(ClassName(t.NameOrOrdinal()), c.className) << c.id;
        // Read even when the table has no text to compare, because the reader must move past it to
        // reach the creation data.
        const std::string text = t.NameOrOrdinal();
        if (c.text) {
            EXPECT_EQ(text, c.text);
        }
        // The argument is evaluated first, so p_ is already past the count when Skip adds that
        // many bytes.
        t.Skip(t.Word()); // creation data
    }
}

#pragma pack(push, 2)
// One entry as stored in the file, 14 bytes long. With default packing the DWORD member would
// round the size up to 16, and the second entry would be read from offset 22 instead of 20.
struct GroupIconEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

BOOL CALLBACK CountIconGroups(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param)
{
    // For a resource named by number, the name pointer is the number itself. A group with a text
    // name would add an address here and fail the comparison with 128.
    reinterpret_cast<std::vector<UINT_PTR> *>(param)->push_back(reinterpret_cast<UINT_PTR>(name));
    return TRUE;
}

TEST(ProgramResources, IconGroup128IsTheOnlyIcon)
{
    Module exe;
    ASSERT_NE(exe.handle, nullptr);
    std::vector<UINT_PTR> groups;
    EnumResourceNamesW(exe.handle, MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */, CountIconGroups,
                       reinterpret_cast<LONG_PTR>(&groups));
    EXPECT_EQ(groups, std::vector<UINT_PTR>{128});

    const BYTE *data = Resource(exe.handle, MAKEINTRESOURCEW(14), MAKEINTRESOURCEW(128));
    ASSERT_NE(data, nullptr);
    // The group starts with three words, the count being the third, at offset 4; the entries
    // follow from offset 6.
    WORD count;
    memcpy(&count, data + 4, 2);
    ASSERT_EQ(count, 2);
    std::vector<int> sizes;
    for (int i = 0; i < count; ++i) {
        GroupIconEntry entry;
        memcpy(&entry, data + 6 + i * sizeof entry, sizeof entry);
        sizes.push_back(entry.width);
        EXPECT_EQ(entry.width, entry.height);
        EXPECT_EQ(entry.bitCount, 4) << "16 colours";
        EXPECT_EQ(entry.colours, 16);
    }
    // Sorted so that the order of the two images in the file does not matter.
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<int>{16, 32}));
}

TEST(ProgramResources, VersionRecord)
{
    VersionRecord record;
    ASSERT_TRUE(ReadVersionRecord(ProgramPath(), record));
    const VS_FIXEDFILEINFO *fixed = record.fixed;
    UINT length = 0;
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000001u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
    // Only the flag bits named in the mask are valid, so the others are left out.
    EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u);

    WORD *translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(record.data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void **>(&translation),
                               &length));
    // Language and code page; written as hex digits, this pair is the block name 040904B0 that the
    // string queries below use.
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 0x04B0);

    const struct {
        const WCHAR *name;
        const WCHAR *value;
    } strings[] = {
        {L"FileDescription", L"Ambrecote MFC Application"}, {L"FileVersion", L"1, 0, 0, 1"},
        {L"InternalName", L"Ambrecote"},                   {L"OriginalFilename", L"Ambrecote.EXE"},
        {L"ProductName", L"Ambrecote Application"},        {L"ProductVersion", L"1, 0, 0, 1"},
        {L"CompanyName", L""},                             {L"LegalTrademarks", L""},
    };
    for (const auto &s : strings) {
        WCHAR *value = nullptr;
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + s.name;
        ASSERT_TRUE(VerQueryValueW(record.data.data(), query.c_str(), reinterpret_cast<void **>(&value), &length))
            << std::string(query.begin(), query.end());
        EXPECT_EQ(std::wstring(value ? value : L""), s.value) << std::string(query.begin(), query.end());
    }
}

} // namespace
