// The Windows programs read back on the build machine, as the download holds them: PE kind,
// subsystem, the libraries each imports, its sections, the group icon MAINICON with its two
// 16-colour images, its manifest and its version resource, all in language 1041; and the
// download itself, one folder with texts written for Windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened gives empty bytes, which Parse then reports as not valid.
Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Little-endian read: the bytes 4C 01 give 0x014C. Past the end it gives 0 instead of failing, and
// the loops in Parse rely on that to stop in a cut-off file.
std::uint32_t U16(const Bytes& b, std::size_t at) {
    return at + 2 <= b.size() ? static_cast<std::uint32_t>(b[at] | b[at + 1] << 8) : 0;
}
// Joins two 16-bit halves, low half first, so 50 45 00 00 reads as 0x00004550.
std::uint32_t U32(const Bytes& b, std::size_t at) {
    return at + 4 <= b.size() ? U16(b, at) | U16(b, at + 2) << 16 : 0;
}

struct TResource {
    std::uint32_t Language;
    Bytes Data;
};

// A resource's name: a number, or a text for a named one.
struct TName {
    std::uint32_t Id = 0;
    std::u16string Text;
    // Orders by number first and by text among equal numbers. A named entry keeps Id 0, so it
    // sorts ahead of the numbered ones.
    bool operator<(const TName& o) const { return Id != o.Id ? Id < o.Id : Text < o.Text; }
};

// Valid is set at the very end of Parse, so a file with good headers but no resource section still
// counts as not valid, even though its other fields are filled.
struct TPeFile {
    bool Valid = false;
    std::uint32_t Machine = 0, Magic = 0, Subsystem = 0;
    std::vector<std::string> Sections, Imports;  // section names; imported libraries' names
    // type -> name -> the resources of each language
    std::map<std::uint32_t, std::map<TName, std::vector<TResource>>> Resources;
};

// Follows the file from the DOS header to the PE header, the section table, the imports and last
// the resource tree. Addresses in these tables are relative to the loaded image, so they go
// through toOffset before the file is read at them.
TPeFile Parse(const Bytes& file) {
    TPeFile pe;
    // 0x40 is the size of the DOS header, whose last field, at 0x3C, holds the offset of the PE
    // header.
    if (file.size() < 0x40 || file[0] != 'M' || file[1] != 'Z') return pe;
    const std::size_t header = U32(file, 0x3C);
    if (U32(file, header) != 0x00004550) return pe;  // "PE\0\0"
    const std::size_t coff = header + 4;
    pe.Machine = U16(file, coff);
    const std::uint32_t sections = U16(file, coff + 2);
    const std::uint32_t optionalSize = U16(file, coff + 16);
    const std::size_t optional = coff + 20;
    pe.Magic = U16(file, optional);
    // The subsystem lies at 68 in both the 32-bit and the 64-bit optional header, unlike the
    // directories below.
    pe.Subsystem = U16(file, optional + 68);
    // The 64-bit header (0x20B) has wider fields ahead of the directories, hence 112 in place of
    // 96. A directory entry is 8 bytes; entry 1 is the imports and entry 2 the resources.
    const std::size_t directories = optional + (pe.Magic == 0x20B ? 112 : 96);
    const std::uint32_t resourceRva = U32(file, directories + 2 * 8);
    const std::size_t sectionTable = optional + optionalSize;
    // Turns an image address into a file offset through the section that holds it. With a section
    // at address 0x5000 and file offset 0x2400, address 0x5010 gives 0x2410; an address in no
    // section gives nullopt.
    const auto toOffset = [&](std::uint32_t rva) -> std::optional<std::size_t> {
        for (std::uint32_t i = 0; i < sections; ++i) {
            const std::size_t s = sectionTable + 40 * i;
            // The size in memory and the size in the file may differ, so the larger of the two
            // bounds the section.
            const std::uint32_t va = U32(file, s + 12),
                                size = std::max(U32(file, s + 8), U32(file, s + 16));
            if (rva >= va && rva < va + size) return U32(file, s + 20) + (rva - va);
        }
        return std::nullopt;
    };
    for (std::uint32_t i = 0; i < sections; ++i) {
        const std::size_t at = sectionTable + 40 * i;
        std::string name;
        // A section name fills 8 bytes padded with zeros, and one of exactly 8 characters has no
        // terminator, so the count must stop the loop too.
        for (std::size_t k = 0; k < 8 && at + k < file.size() && file[at + k]; ++k)
            name += char(file[at + k]);
        pe.Sections.push_back(name);
    }
    // the import directory: one 20-byte descriptor per library, the last all zero
    if (const auto imports = toOffset(U32(file, directories + 1 * 8))) {
        // Offset 12 of a descriptor is the address of the library's name. A zero there ends the
        // list, and so does running past the end of the file, where U32 gives 0.
        for (std::size_t d = *imports; U32(file, d + 12) != 0; d += 20) {
            const auto name = toOffset(U32(file, d + 12));
            if (!name) break;
            std::string library;
            // Upper case makes the later comparison independent of how the linker spelled the
            // library.
            for (std::size_t k = *name; k < file.size() && file[k]; ++k)
                library += char(std::toupper(file[k]));
            pe.Imports.push_back(library);
        }
    }
    const auto base = toOffset(resourceRva);
    if (!base) return pe;
    // Walks one directory level; gives its entries as (name, offset of what it points to, is a
    // directory).
    const auto entries = [&](std::size_t dir) {
        std::vector<std::tuple<TName, std::size_t, bool>> out;
        // The header counts named and numbered entries separately, at 12 and 14; both kinds follow
        // its 16 bytes in one array of 8-byte entries.
        const std::uint32_t count = U16(file, dir + 12) + U16(file, dir + 14);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t e = dir + 16 + 8 * i;
            const std::uint32_t name = U32(file, e), target = U32(file, e + 4);
            TName n;
            // With the top bit set, the rest is the offset of a text from the start of the
            // resources: a 16-bit length, then that many UTF-16 units.
            if (name & 0x80000000u) {
                const std::size_t at = *base + (name & 0x7FFFFFFFu);
                for (std::uint32_t k = 0; k < U16(file, at); ++k)
                    n.Text += char16_t(U16(file, at + 2 + 2 * k));
            } else {
                n.Id = name;
            }
            // The top bit of the target tells a subdirectory from a data entry, and the remaining
            // bits are again an offset from the start of the resources.
            out.emplace_back(n, *base + (target & 0x7FFFFFFFu), (target & 0x80000000u) != 0);
        }
        return out;
    };
    // The tree has three levels: type, name and language. Entries of the wrong kind for their
    // level are passed over, which also bounds the depth.
    for (const auto& [type, typeDir, d1] : entries(*base)) {
        if (!d1) continue;
        for (const auto& [name, nameDir, d2] : entries(typeDir)) {
            if (!d2) continue;
            for (const auto& [language, dataEntry, d3] : entries(nameDir)) {
                if (d3) continue;
                // Unlike the offsets in the directories, the address in a data entry is an image
                // address, so it needs toOffset.
                const auto at = toOffset(U32(file, dataEntry));
                const std::uint32_t size = U32(file, dataEntry + 4);
                // Data that would run past the end of the file is left out, since the copy below
                // takes its range unchecked.
                if (!at || *at + size > file.size()) continue;
                pe.Resources[type.Id][name].push_back(
                    {language.Id, Bytes(file.begin() + std::ptrdiff_t(*at),
                                        file.begin() + std::ptrdiff_t(*at + size))});
            }
        }
    }
    pe.Valid = true;
    return pe;
}

// Windows' own numbers for these resource types, and the language identifier of Japanese.
constexpr std::uint32_t RT_ICON = 3, RT_VERSION = 16, RT_GROUP_ICON = 14, RT_MANIFEST = 24,
                        Japanese = 1041;

// One block of a version resource: its key, its value, and the blocks inside it.
struct TVersionBlock {
    std::u16string Key;
    Bytes Value;
    std::vector<TVersionBlock> Children;

    // Gives the first child with this key, or null. The pointer leads into this block's own
    // Children, so it holds only while the tree lives.
    const TVersionBlock* Child(std::u16string_view key) const {
        for (const TVersionBlock& c : Children)
            if (c.Key == key) return &c;
        return nullptr;
    }
    // a text value, without its terminating zeros
    std::u16string Text() const {
        // Reads the value as UTF-16 pairs; a single odd byte at the end is ignored.
        std::u16string text;
        for (std::size_t i = 0; i + 1 < Value.size(); i += 2) text += char16_t(U16(Value, i));
        while (!text.empty() && text.back() == 0) text.pop_back();
        return text;
    }
};

// Each block: its length, its value's length (in characters for a text), its type (1 for a
// text), its key ending in a zero, then the value and the children, each on a 4-byte boundary.
TVersionBlock ParseVersionBlock(const Bytes& b, std::size_t at) {
    // Rounds up to a multiple of 4: 38 becomes 40, and 40 stays 40.
    const auto aligned = [](std::size_t n) { return (n + 3) & ~std::size_t(3); };
    TVersionBlock block;
    // The stated length is capped at the size of the data, so a wrong length cannot lead past the
    // end.
    const std::size_t end = std::min(b.size(), at + U16(b, at));
    const std::uint32_t valueLength = U16(b, at + 2), type = U16(b, at + 4);
    std::size_t p = at + 6;
    for (; p + 1 < end && U16(b, p) != 0; p += 2) block.Key += char16_t(U16(b, p));
    // Steps over the key's terminating zero, then aligns. VS_VERSION_INFO has 15 characters, so p
    // goes from 6 + 30 = 36 to 38 and then 40, where the value starts.
    p = aligned(p + 2);
    const std::size_t valueEnd = std::min(end, p + (type == 1 ? 2 * valueLength : valueLength));
    if (p < valueEnd)
        block.Value.assign(b.begin() + std::ptrdiff_t(p), b.begin() + std::ptrdiff_t(valueEnd));
    // A child needs at least its 6-byte header. After a 52-byte value starting at 40 the first
    // child is looked for at 92.
    for (p = aligned(valueEnd); p + 6 <= end;) {
        const std::size_t length = U16(b, p);
        // A zero length would leave p where it is, and the loop would never end.
        if (length == 0) break;
        block.Children.push_back(ParseVersionBlock(b, p));
        p = aligned(p + length);
    }
    return block;
}

// Widens char by char, which is right for ASCII alone.
std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

enum class TProgram { Window, Console };

// One build to check. Variable is the name of the environment variable that holds the path of the
// program, not the path itself; the remaining fields are what the file must contain.
struct TExe {
    const char* Variable;
    std::uint32_t Machine, Magic;
    TProgram Program;
    const char* FileName;
    const char* Manifest;  // the manifest's source, in the resources folder
};
void PrintTo(const TExe& e, std::ostream* os) { *os << e.Variable; }

// Parses the program anew for each test, so a test may change pe, as looking up a resource type
// with [] does.
class WindowsExe : public ::testing::TestWithParam<TExe> {
protected:
    void SetUp() override {
        const char* path = std::getenv(GetParam().Variable);
        // Without a Windows build at hand the tests are skipped, not failed; the skip in SetUp
        // also keeps the test body from running.
        if (!path) GTEST_SKIP() << GetParam().Variable << " names no Windows build";
        pe = Parse(ReadFile(path));
        // A fatal failure here stops the test body, which would otherwise report many misleading
        // differences.
        ASSERT_TRUE(pe.Valid) << path;
    }
    TPeFile pe;
};

TEST_P(WindowsExe, ImportsOnlyWindowsOwnLibrariesAndCarriesNoDebugSections) {
    // the C runtime that ships with Windows, and the system's own libraries; Winsock is
    // loaded at run time
    const std::vector<std::string> windowsOwn = {"KERNEL32.DLL", "USER32.DLL", "GDI32.DLL",
                                                 "COMCTL32.DLL", "MSVCRT.DLL", "ADVAPI32.DLL",
                                                 "SHELL32.DLL",  "WS2_32.DLL"};
    // With no imports read, the loop below would pass without having checked anything.
    EXPECT_FALSE(pe.Imports.empty());
    for (const std::string& library : pe.Imports)
        EXPECT_NE(std::find(windowsOwn.begin(), windowsOwn.end(), library), windowsOwn.end())
            << library;
    // rfind with position 0 can match at the start alone, so this is a test for a prefix.
    for (const std::string& section : pe.Sections)
        EXPECT_NE(section.rfind(".debug", 0), 0u) << section;
    // the long names of debug sections are "/" and an offset into the string table
    for (const std::string& section : pe.Sections) EXPECT_NE(section.rfind('/', 0), 0u) << section;
}

// Subsystem 2 is a Windows GUI program and 3 a console one; Machine and Magic must agree on 32 or
// 64 bits.
TEST_P(WindowsExe, IsAProgramOfItsKind) {
    EXPECT_EQ(pe.Machine, GetParam().Machine);
    EXPECT_EQ(pe.Magic, GetParam().Magic);
    // the window opens no console; vesk.exe is a console program
    EXPECT_EQ(pe.Subsystem, GetParam().Program == TProgram::Window ? 2u : 3u);
}

TEST_P(WindowsExe, MainIconIsTheOnlyGroupIconWithTwo16ColourImages) {
    // For a missing type [] gives an empty map, so the size check fails cleanly and nothing is
    // dereferenced.
    const auto& groups = pe.Resources[RT_GROUP_ICON];
    ASSERT_EQ(groups.size(), 1u);
    const auto& [name, languages] = *groups.begin();
    EXPECT_EQ(name.Text, u"MAINICON");
    ASSERT_EQ(languages.size(), 1u);
    EXPECT_EQ(languages[0].Language, Japanese);
    // The group icon is a directory: a 6-byte header with type and count, then 14 bytes per image.
    // It holds no pixels, just the number of the RT_ICON resource for each image.
    const Bytes& dir = languages[0].Data;
    ASSERT_EQ(U16(dir, 2), 1u);  // icons
    ASSERT_EQ(U16(dir, 4), 2u);
    // The order counts: the 32-pixel image has to come first in the directory.
    const std::uint32_t sizes[] = {32, 16};
    for (std::uint32_t i = 0; i < 2; ++i) {
        // The two entries start at 6 and 20.
        const std::size_t e = 6 + 14 * i;
        EXPECT_EQ(dir[e], sizes[i]);
        EXPECT_EQ(dir[e + 1], sizes[i]);
        EXPECT_EQ(dir[e + 2], 16);       // colours
        EXPECT_EQ(U16(dir, e + 6), 4u);  // bits per pixel
        const std::uint32_t id = U16(dir, e + 12);
        // Images are numbered resources, so the key has an Id and an empty text.
        const auto image = pe.Resources[RT_ICON].find(TName{id, {}});
        ASSERT_NE(image, pe.Resources[RT_ICON].end()) << "icon " << id;
        ASSERT_EQ(image->second.size(), 1u);
        EXPECT_EQ(image->second[0].Language, Japanese);
        const Bytes& bitmap = image->second[0].Data;
        EXPECT_EQ(U32(bitmap, 4), sizes[i]);      // width
        EXPECT_EQ(U32(bitmap, 8), 2 * sizes[i]);  // height of image and mask
        EXPECT_EQ(U16(bitmap, 14), 4u);           // 16 colours
        // header, palette, 4-bit image and 1-bit mask, rows padded to four bytes
        const std::uint32_t row4 = (sizes[i] * 4 + 31) / 32 * 4, row1 = (sizes[i] + 31) / 32 * 4;
        // For 32 pixels the rows take 16 and 4 bytes, so 40 + 64 + 32 * 20 = 744. For 16 pixels
        // they take 8 and 4, so 40 + 64 + 16 * 12 = 296.
        EXPECT_EQ(bitmap.size(), 40 + 16 * 4 + sizes[i] * (row4 + row1));
    }
}

TEST_P(WindowsExe, ManifestIsExactlyTheProgramsOwn) {
    const auto& manifests = pe.Resources[RT_MANIFEST];
    ASSERT_EQ(manifests.size(), 1u);
    // Windows looks for a program's manifest under the number 1 when it starts the program.
    EXPECT_EQ(manifests.begin()->first.Id, 1u);
    ASSERT_EQ(manifests.begin()->second.size(), 1u);
    const TResource& manifest = manifests.begin()->second[0];
    EXPECT_EQ(manifest.Language, Japanese);
    // Compared byte for byte with the source in the resources folder, so a changed line end would
    // fail as well.
    const Bytes expected = ReadFile(std::string(VESK_RESOURCES_DIR "/") + GetParam().Manifest);
    EXPECT_EQ(std::string(manifest.Data.begin(), manifest.Data.end()),
              std::string(expected.begin(), expected.end()));
    const std::string text(manifest.Data.begin(), manifest.Data.end());
    // These checks read the text itself, so an unwanted edit to the source manifest fails even
    // though both copies agree.
    for (const char* part : {"type=\"win32\"", "processorArchitecture=\"*\"", "level=\"asInvoker\"",
                             "uiAccess=\"false\""})
        EXPECT_NE(text.find(part), std::string::npos) << part;
    for (const char* absent : {"dpiAware", "requireAdministrator", "activeCodePage"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    // the window: visual styles and nothing else; vesk.exe: the Windows versions it knows
    const bool window = GetParam().Program == TProgram::Window;
    // Compares found with window, so each part must be present in the window's manifest and absent
    // from the console program's.
    for (const char* part : {"Microsoft.Windows.Common-Controls", "version=\"6.0.0.0\"",
                             "publicKeyToken=\"6595b64144ccf1df\"", "language=\"*\""})
        EXPECT_EQ(text.find(part) != std::string::npos, window) << part;
    // The reverse of the loop above: these entries must stand in the console program's manifest
    // and be missing from the window's.
    for (const char* windows :
         {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
          "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})
        EXPECT_EQ(text.find(std::string("<supportedOS Id=\"") + windows) != std::string::npos,
                  !window)
            << windows;
}

// The version stands in the resource twice, as numbers in the fixed part and as text in the string
// table, and both must agree with VESK_VERSION.
TEST_P(WindowsExe, VersionResourceNamesTheProjectAndItsVersion) {
    const auto& versions = pe.Resources[RT_VERSION];
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(versions.begin()->first.Id, 1u);
    ASSERT_EQ(versions.begin()->second.size(), 1u);
    EXPECT_EQ(versions.begin()->second[0].Language, Japanese);
    const TVersionBlock root = ParseVersionBlock(versions.begin()->second[0].Data, 0);
    EXPECT_EQ(root.Key, u"VS_VERSION_INFO");

    // the fixed part: its signature, then the file's and the product's version as numbers
    const Bytes& fixed = root.Value;
    // The fixed part is 52 bytes long; a shorter one would make U32 give zeros and hide the real
    // fault.
    ASSERT_GE(fixed.size(), 52u);
    EXPECT_EQ(U32(fixed, 0), 0xFEEF04BDu);
    int major = 0, minor = 0, patch = 0;
    // All three numbers have to be read, or the comparisons below would use the zeros set above.
    ASSERT_EQ(std::sscanf(VESK_VERSION, "%d.%d.%d", &major, &minor, &patch), 3);
    for (const std::size_t at : {8u, 16u}) {  // file, then product
        // The version is four 16-bit numbers in two words. Version 1.2.3 gives 0x00010002 and then
        // 0x00030000, with the fourth number zero.
        EXPECT_EQ(U32(fixed, at), std::uint32_t(major << 16 | minor)) << at;
        EXPECT_EQ(U32(fixed, at + 4), std::uint32_t(patch << 16)) << at;
    }

    const TVersionBlock* strings = root.Child(u"StringFileInfo");
    // Fatal, because the next line follows the pointer; the same holds for the other blocks looked
    // up here.
    ASSERT_NE(strings, nullptr);
    // The key is two hex numbers run together: 0411 is 1041 and 04B0 is 1200.
    const TVersionBlock* japanese = strings->Child(u"041104B0");  // 1041, UTF-16
    ASSERT_NE(japanese, nullptr);
    // A missing key gives a readable placeholder, so the comparison fails with a message and no
    // null pointer is followed.
    const auto text = [&](std::u16string_view key) {
        const TVersionBlock* value = japanese->Child(key);
        return value ? value->Text() : u"(none)";
    };
    EXPECT_EQ(text(u"FileVersion"), Wide(VESK_VERSION));
    EXPECT_EQ(text(u"ProductVersion"), Wide(VESK_VERSION));
    EXPECT_EQ(text(u"ProductName"), u"Vesk Push Mail (Client Test)");
    EXPECT_EQ(text(u"OriginalFilename"), Wide(GetParam().FileName));
    EXPECT_NE(text(u"FileDescription").find(u"Vesk Push Mail (Client Test)"), std::u16string::npos);
    EXPECT_NE(text(u"LegalCopyright").find(u"the Vesk Push Mail (Client Test) authors"),
              std::u16string::npos);

    const TVersionBlock* variables = root.Child(u"VarFileInfo");
    ASSERT_NE(variables, nullptr);
    const TVersionBlock* translation = variables->Child(u"Translation");
    ASSERT_NE(translation, nullptr);
    // The translation is two 16-bit numbers, language and then code page, and has to name the same
    // pair as the string table's key.
    EXPECT_EQ(U16(translation->Value, 0), Japanese);
    EXPECT_EQ(U16(translation->Value, 2), 1200u);  // UTF-16
}

constexpr const char* WindowManifest = "VeskClientTest.manifest";
constexpr const char* VeskManifest = "vesk.manifest";
// Both programs in both widths. 0x14C goes with 0x10B for 32-bit x86, and 0x8664 with 0x20B for
// x86-64.
INSTANTIATE_TEST_SUITE_P(
    Builds, WindowsExe,
    ::testing::Values(TExe{"VESK_WINDOWS_EXE_I686", 0x14C, 0x10B, TProgram::Window,
                           "VeskClientTest.exe", WindowManifest},
                      TExe{"VESK_WINDOWS_EXE_X86_64", 0x8664, 0x20B, TProgram::Window,
                           "VeskClientTest.exe", WindowManifest},
                      TExe{"VESK_WINDOWS_VESK_I686", 0x14C, 0x10B, TProgram::Console, "vesk.exe",
                           VeskManifest},
                      TExe{"VESK_WINDOWS_VESK_X86_64", 0x8664, 0x20B, TProgram::Console, "vesk.exe",
                           VeskManifest}),
    [](const auto& row) {
        // Names the row after program and machine, giving for example window_i686; the four names
        // have to differ, as gtest refuses duplicates.
        return std::string(row.param.Program == TProgram::Window ? "window_" : "vesk_") +
               (row.param.Machine == 0x14C ? "i686" : "x86_64");
    });

// Where the zip was unpacked.
class WindowsDownload : public ::testing::Test {
protected:
    void SetUp() override {
        const char* path = std::getenv("VESK_WINDOWS_DOWNLOAD");
        // As with the programs, an unset variable means there is nothing to check, so the test is
        // skipped.
        if (!path) GTEST_SKIP() << "VESK_WINDOWS_DOWNLOAD names no unpacked download";
        unpacked = path;
    }
    std::filesystem::path unpacked;
    // The folder name carries the version, so a download packed for another version fails the
    // first test.
    const std::string folder = std::string("VeskClientTest-") + VESK_VERSION + "-win32";
};

// CRLF line ends throughout: no LF without its CR, no CR without its LF.
bool WindowsLineEnds(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Looks back from each LF and ahead from each CR, so a\r\nb passes while a\nb and a text
        // ending in a bare CR do not.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return false;
    }
    // A text with no line end at all is refused too, since it would prove nothing.
    return text.find("\r\n") != std::string::npos;
}

std::string ReadText(const std::filesystem::path& path) {
    // ReadFile opens in binary, which keeps each CR in the text for WindowsLineEnds to see.
    const Bytes b = ReadFile(path.string());
    return std::string(b.begin(), b.end());
}

TEST_F(WindowsDownload, HoldsOneFolderWithEverythingInside) {
    std::vector<std::string> top, inside;
    for (const auto& entry : std::filesystem::directory_iterator(unpacked))
        top.push_back(entry.path().filename().string());
    // Exactly one entry may lie at the top. Fatal, because the next loop opens that folder and
    // would throw if it were missing.
    ASSERT_EQ(top, std::vector<std::string>{folder});
    for (const auto& entry : std::filesystem::directory_iterator(unpacked / folder))
        inside.push_back(entry.path().filename().string());
    // A directory iterator gives entries in no fixed order, so they are sorted before the
    // comparison.
    std::sort(inside.begin(), inside.end());
    EXPECT_EQ(inside, (std::vector<std::string>{"LICENSE.txt", "README.txt", "VeskClientTest.exe",
                                                "vesk.exe"}));
}

TEST_F(WindowsDownload, TextsAreWrittenForWindows) {
    const std::string readme = ReadText(unpacked / folder / "README.txt");
    // a byte order mark, so that Notepad reads UTF-8 and shows the Japanese
    ASSERT_EQ(readme.rfind("\xEF\xBB\xBF", 0), 0u);
    EXPECT_TRUE(WindowsLineEnds(readme));
    // The certutil line contains the folder's name, so the readme must give the zip name with the
    // current version.
    for (const std::string& part :
         {std::string("送信"), std::string("vesk listen"), std::string(".\\vesk.exe send"),
          std::string("--json"), std::string("Socket Error # 11001"),
          "certutil -hashfile " + folder + ".zip SHA256", std::string("Get-FileHash"),
          std::string("not signed"), std::string("Exit codes")})
        EXPECT_NE(readme.find(part), std::string::npos) << part;
    // nothing of the Linux set-up, nor a stand-in left unfilled
    for (const char* absent :
         {"sudo", "apt ", "bash scripts", "man vesk", "screenshot", "@VERSION@"})
        EXPECT_EQ(readme.find(absent), std::string::npos) << absent;

    const std::string licence = ReadText(unpacked / folder / "LICENSE.txt");
    EXPECT_TRUE(WindowsLineEnds(licence));
    // A phrase from the licence text shows that the file holds the licence and not just some text
    // with the right line ends.
    EXPECT_NE(licence.find("Permission is hereby granted"), std::string::npos);
}

}  // namespace
