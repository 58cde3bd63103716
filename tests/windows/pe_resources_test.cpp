// The Windows program files read back on the build machine: PE kind, subsystem, the libraries
// it imports, its sections, the group icon MAINICON with its two 16-colour images, and the
// manifest, all in language 1041.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that can't be opened gives no bytes, which Parse reports as not valid.
Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Reads two bytes, low one first: 4D 5A gives 0x5A4D. Past the end it gives 0, and so does U32, so
// Parse can follow offsets from the file without checking each one first.
std::uint32_t U16(const Bytes& b, std::size_t at) {
    return at + 2 <= b.size() ? b[at] | b[at + 1] << 8 : 0;
}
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
    // Orders the names as map keys. A named resource keeps Id 0, so names come before numbers from
    // 1 up and sort by text among themselves.
    bool operator<(const TName& o) const { return Id != o.Id ? Id < o.Id : Text < o.Text; }
};

struct TPeFile {
    // Set at the end of Parse, so a file with a bad header or no resource directory stays false.
    bool Valid = false;
    std::uint32_t Machine = 0, Magic = 0, Subsystem = 0;
    std::vector<std::string> Sections, Imports;  // section names; imported libraries' names
    // type -> name -> the resources of each language
    std::map<std::uint32_t, std::map<TName, std::vector<TResource>>> Resources;
};

// Goes from the DOS header to the PE headers, then through the section table, the imports and the
// resource tree. Addresses in the file are relative to the loaded image, so toOffset turns them
// into file positions first.
TPeFile Parse(const Bytes& file) {
    TPeFile pe;
    // 0x40 is the length of the DOS header, whose last field, at 0x3C, holds the position of the
    // PE header.
    if (file.size() < 0x40 || file[0] != 'M' || file[1] != 'Z') return pe;
    const std::size_t header = U32(file, 0x3C);
    if (U32(file, header) != 0x00004550) return pe;  // "PE\0\0"
    const std::size_t coff = header + 4;
    pe.Machine = U16(file, coff);
    const std::uint32_t sections = U16(file, coff + 2);
    const std::uint32_t optionalSize = U16(file, coff + 16);
    const std::size_t optional = coff + 20;
    pe.Magic = U16(file, optional);
    pe.Subsystem = U16(file, optional + 68);
    // The data directories start 16 bytes later in a 64-bit file (0x20B), whose optional header
    // has wider fields. Each entry takes 8 bytes: number 1 is the imports, number 2 the resources.
    const std::size_t directories = optional + (pe.Magic == 0x20B ? 112 : 96);
    const std::uint32_t resourceRva = U32(file, directories + 2 * 8);
    const std::size_t sectionTable = optional + optionalSize;
    // Finds the section that holds an address and moves it to the section's place in the file.
    // With a section at address 0x3000 and file position 0x1200, 0x3010 becomes 0x1210. An address
    // in no section gives nullopt.
    const auto toOffset = [&](std::uint32_t rva) -> std::optional<std::size_t> {
        for (std::uint32_t i = 0; i < sections; ++i) {
            const std::size_t s = sectionTable + 40 * i;
            const std::uint32_t va = U32(file, s + 12),
                                size = std::max(U32(file, s + 8), U32(file, s + 16));
            if (rva >= va && rva < va + size) return U32(file, s + 20) + (rva - va);
        }
        return std::nullopt;
    };
    for (std::uint32_t i = 0; i < sections; ++i) {
        const std::size_t at = sectionTable + 40 * i;
        std::string name;
        // A section name of exactly 8 characters has no closing null, so the length stops the loop
        // as well.
        for (std::size_t k = 0; k < 8 && at + k < file.size() && file[at + k]; ++k)
            name += char(file[at + k]);
        pe.Sections.push_back(name);
    }
    // the import directory: one 20-byte descriptor per library, the last all zero
    if (const auto imports = toOffset(U32(file, directories + 1 * 8))) {
        // Offset 12 holds the address of the library's name. Reads past the end give 0, so a list
        // without its zero descriptor stops there too.
        for (std::size_t d = *imports; U32(file, d + 12) != 0; d += 20) {
            const auto name = toOffset(U32(file, d + 12));
            if (!name) break;
            std::string library;
            // Upper case, because the spelling of library names varies between files and the test
            // compares with upper-case names.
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
        // Named and numbered entries are counted apart but stand in one table, 8 bytes each, after
        // the 16-byte directory header.
        const std::uint32_t count = U16(file, dir + 12) + U16(file, dir + 14);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t e = dir + 16 + 8 * i;
            const std::uint32_t name = U32(file, e), target = U32(file, e + 4);
            TName n;
            // The high bit marks a text name. The other bits are its offset from the start of the
            // resources, where a 16-bit length comes before the characters; otherwise the value is
            // the number itself.
            if (name & 0x80000000u) {
                const std::size_t at = *base + (name & 0x7FFFFFFFu);
                for (std::uint32_t k = 0; k < U16(file, at); ++k)
                    n.Text += char16_t(U16(file, at + 2 + 2 * k));
            } else {
                n.Id = name;
            }
            // The high bit of the target tells a further directory from a data entry; the rest is
            // again an offset from the start of the resources.
            out.emplace_back(n, *base + (target & 0x7FFFFFFFu), (target & 0x80000000u) != 0);
        }
        return out;
    };
    // The tree has three levels: type, name and language. An entry of the wrong kind for its level
    // is passed over.
    for (const auto& [type, typeDir, d1] : entries(*base)) {
        if (!d1) continue;
        for (const auto& [name, nameDir, d2] : entries(typeDir)) {
            if (!d2) continue;
            for (const auto& [language, dataEntry, d3] : entries(nameDir)) {
                if (d3) continue;
                // Unlike the offsets inside the tree, the data entry holds an image address, so it
                // goes through toOffset.
                const auto at = toOffset(U32(file, dataEntry));
                const std::uint32_t size = U32(file, dataEntry + 4);
                // Keeps the iterators below inside the file; a resource that runs past its end is
                // left out.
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

constexpr std::uint32_t RT_ICON = 3, RT_GROUP_ICON = 14, RT_MANIFEST = 24, Japanese = 1041;

struct TExe {
    const char* Variable;
    std::uint32_t Machine, Magic;
};
// GoogleTest finds this by its name and prints the variable of a failing case instead of the
// struct's bytes.
void PrintTo(const TExe& e, std::ostream* os) { *os << e.Variable; }

class WindowsExe : public ::testing::TestWithParam<TExe> {
protected:
    void SetUp() override {
        const char* path = std::getenv(GetParam().Variable);
        // A skip or a failed assertion in SetUp keeps the test body from running, so the tests can
        // count on a parsed file.
        if (!path) GTEST_SKIP() << GetParam().Variable << " names no Windows build";
        pe = Parse(ReadFile(path));
        ASSERT_TRUE(pe.Valid) << path;
    }
    TPeFile pe;
};

TEST_P(WindowsExe, ImportsOnlyWindowsOwnLibrariesAndCarriesNoDebugSections) {
    // the C runtime that ships with Windows, and the system's own libraries; Winsock is
    // loaded at run time
    const std::vector<std::string> windowsOwn = {"KERNEL32.DLL", "USER32.DLL", "GDI32.DLL",
                                                 "COMCTL32.DLL", "MSVCRT.DLL", "ADVAPI32.DLL",
                                                 "SHELL32.DLL"};
    // With no imports at all the loop below would pass without checking anything.
    EXPECT_FALSE(pe.Imports.empty());
    for (const std::string& library : pe.Imports)
        EXPECT_NE(std::find(windowsOwn.begin(), windowsOwn.end(), library), windowsOwn.end())
            << library;
    for (const std::string& section : pe.Sections)
        EXPECT_NE(section.rfind(".debug", 0), 0u) << section;
    // the long names of debug sections are "/" and an offset into the string table
    for (const std::string& section : pe.Sections) EXPECT_NE(section.rfind('/', 0), 0u) << section;
}

TEST_P(WindowsExe, IsAGuiProgramOfItsKind) {
    EXPECT_EQ(pe.Machine, GetParam().Machine);
    EXPECT_EQ(pe.Magic, GetParam().Magic);
    EXPECT_EQ(pe.Subsystem, 2u);  // Windows GUI: no console
}

TEST_P(WindowsExe, MainIconIsTheOnlyGroupIconWithTwo16ColourImages) {
    // operator[] adds an empty map for a type the file lacks, so a missing icon fails on the size,
    // before begin() is used.
    const auto& groups = pe.Resources[RT_GROUP_ICON];
    ASSERT_EQ(groups.size(), 1u);
    const auto& [name, languages] = *groups.begin();
    EXPECT_EQ(name.Text, u"MAINICON");
    ASSERT_EQ(languages.size(), 1u);
    EXPECT_EQ(languages[0].Language, Japanese);
    const Bytes& dir = languages[0].Data;
    ASSERT_EQ(U16(dir, 2), 1u);  // icons
    ASSERT_EQ(U16(dir, 4), 2u);
    const std::uint32_t sizes[] = {32, 16};
    for (std::uint32_t i = 0; i < 2; ++i) {
        // A 6-byte header and then 14-byte entries: the images' entries start at 6 and 20.
        const std::size_t e = 6 + 14 * i;
        EXPECT_EQ(dir[e], sizes[i]);
        EXPECT_EQ(dir[e + 1], sizes[i]);
        EXPECT_EQ(dir[e + 2], 16);       // colours
        EXPECT_EQ(U16(dir, e + 6), 4u);  // bits per pixel
        // The group holds no pixels; it names each image by the number of an RT_ICON resource.
        const std::uint32_t id = U16(dir, e + 12);
        const auto image = pe.Resources[RT_ICON].find(TName{id, {}});
        ASSERT_NE(image, pe.Resources[RT_ICON].end()) << "icon " << id;
        ASSERT_EQ(image->second.size(), 1u);
        EXPECT_EQ(image->second[0].Language, Japanese);
        const Bytes& bitmap = image->second[0].Data;
        EXPECT_EQ(U32(bitmap, 4), sizes[i]);      // width
        // An icon's bitmap counts the mask in its height, so the 32-pixel image says 64.
        EXPECT_EQ(U32(bitmap, 8), 2 * sizes[i]);  // height of image and mask
        EXPECT_EQ(U16(bitmap, 14), 4u);           // 16 colours
        // header, palette, 4-bit image and 1-bit mask, rows padded to four bytes
        const std::uint32_t row4 = (sizes[i] * 4 + 31) / 32 * 4, row1 = (sizes[i] + 31) / 32 * 4;
        // For 32 pixels the rows take 16 and 4 bytes, so 40 + 64 + 32 * 20 = 744. For 16 pixels
        // they take 8 and 4, the mask's 2 bytes padded to 4, so 40 + 64 + 16 * 12 = 296.
        EXPECT_EQ(bitmap.size(), 40 + 16 * 4 + sizes[i] * (row4 + row1));
    }
}

TEST_P(WindowsExe, ManifestIsExactlyTheProgramsOwn) {
    const auto& manifests = pe.Resources[RT_MANIFEST];
    ASSERT_EQ(manifests.size(), 1u);
    EXPECT_EQ(manifests.begin()->first.Id, 1u);
    ASSERT_EQ(manifests.begin()->second.size(), 1u);
    const TResource& manifest = manifests.begin()->second[0];
    EXPECT_EQ(manifest.Language, Japanese);
    const Bytes expected = ReadFile(VESK_RESOURCES_DIR "/VeskClientTest.manifest");
    // Compared as strings, so that a failure prints readable text.
    EXPECT_EQ(std::string(manifest.Data.begin(), manifest.Data.end()),
              std::string(expected.begin(), expected.end()));
    const std::string text(manifest.Data.begin(), manifest.Data.end());
    // The comparison above would still pass if the source manifest itself changed; these parts pin
    // down what it has to say.
    for (const char* part :
         {"type=\"win32\"", "processorArchitecture=\"*\"", "Microsoft.Windows.Common-Controls",
          "version=\"6.0.0.0\"", "publicKeyToken=\"6595b64144ccf1df\"", "language=\"*\"",
          "level=\"asInvoker\"", "uiAccess=\"false\""})
        EXPECT_NE(text.find(part), std::string::npos) << part;
    // The manifest must not declare DPI awareness or supported systems, nor ask for administrator
    // rights.
    for (const char* absent : {"dpiAware", "supportedOS", "requireAdministrator"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
}

INSTANTIATE_TEST_SUITE_P(Builds, WindowsExe,
                         ::testing::Values(TExe{"VESK_WINDOWS_EXE_I686", 0x14C, 0x10B},
                                           TExe{"VESK_WINDOWS_EXE_X86_64", 0x8664, 0x20B}),
                         [](const auto& info) {
                             // Gives the two cases readable names; GoogleTest needs them unique
                             // and made of letters, digits and underscores.
                             return std::string(info.param.Machine == 0x14C ? "i686" : "x86_64");
                         });

}  // namespace
