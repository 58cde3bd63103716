// Bytes a character table reads are their own code-page text: read and written back by the
// code-page converter they are the same bytes, and the characters it hands on are the ones the
// converter reads; what it cannot vouch for it leaves to the converter.
#include <gtest/gtest.h>

#include "TestNames.h"

#include <random>
#include <string>
#include <vector>

#include "texts/AnsiText.h"
#include "texts/CharacterTable.h"
#include "texts/Utf.h"

namespace vesk {
namespace {

// The first n characters of a text, a surrogate pair being one.
std::u16string FirstCharacters(const std::u16string& text, std::size_t n) {
    std::size_t cut = 0;
    for (std::size_t k = 0; k < n && cut < text.size(); ++k)
        cut += IsSurrogatePairAt(text, cut) ? 2u : 1u;
    return text.substr(0, cut);
}

// Where the table reads bytes, the converter makes the same of them and writes them back as
// they were; where it does not, units are left as they were.
void ExpectReadAsTheConverterReads(TCharacterTable& table, const TAnsiConverter& converter,
                                   const std::string& bytes, bool& read) {
    std::u16string units = u"kept";
    read = table.Read(bytes, 3, units);
    if (!read) {
        EXPECT_EQ(units, u"kept");
        return;
    }
    std::u16string decoded;
    ASSERT_TRUE(converter.FromAnsi(bytes, decoded)) << testing::PrintToString(bytes);
    EXPECT_EQ(converter.ToAnsi(decoded), bytes) << testing::PrintToString(bytes);
    EXPECT_EQ(units, u"kept" + FirstCharacters(decoded, 3)) << testing::PrintToString(bytes);
}

struct TTableCase {
    const char* Name;
    const char* Charset;
    std::u16string Text;  // characters the code page holds, each written one way
};

void PrintTo(const TTableCase& c, std::ostream* os) { *os << c.Name; }

class CharacterTable : public ::testing::TestWithParam<TTableCase> {};

TEST_P(CharacterTable, ReadsTheCodePagesTextAsItsOwnBytes) {
    const TTableCase& c = GetParam();
    const TAnsiConverter converter(c.Charset);
    TCharacterTable table(c.Charset);
    const std::string bytes = converter.ToAnsi(c.Text);
    bool read = false;
    ExpectReadAsTheConverterReads(table, converter, bytes, read);
    EXPECT_TRUE(read) << testing::PrintToString(bytes);
    // a second time from what was learned
    ExpectReadAsTheConverterReads(table, converter, bytes, read);
    EXPECT_TRUE(read);
    EXPECT_FALSE(table.GivenUp());
}

// Every sequence of one and two bytes, and texts of the characters so learned run together:
// wherever the table reads, it reads as the converter does.
TEST_P(CharacterTable, ReadsNothingTheConverterReadsOtherwise) {
    const TTableCase& c = GetParam();
    const TAnsiConverter converter(c.Charset);
    TCharacterTable table(c.Charset);
    std::vector<std::string> own;  // the characters of more than ASCII read so
    for (int first = 0; first < 256 && !HasFailure(); ++first) {
        bool firstRead = false;
        for (int second = -1; second < 256 && !HasFailure(); ++second) {
            std::string bytes(1, char(first));
            if (second >= 0) bytes += char(second);
            bool read = false;
            ExpectReadAsTheConverterReads(table, converter, bytes, read);
            if (second < 0) firstRead = read;
            if (read && (second < 0 ? first >= 0x80 : !firstRead)) own.push_back(bytes);
        }
    }
    ASSERT_GT(own.size(), 60u);
    std::mt19937 random(7);
    for (int n = 0; n < 2000 && !HasFailure(); ++n) {
        std::string text;
        for (int k = 0; k < 6; ++k) {
            text += own[random() % own.size()];
            if (random() % 3 == 0) text += char(' ' + random() % 95);
        }
        bool read = false;
        ExpectReadAsTheConverterReads(table, converter, text, read);
        EXPECT_TRUE(read) << testing::PrintToString(text);
    }
}

// Bytes the table leaves to the converter, whatever it learned before: the rest of the text is
// then read the long way.
struct TLeftCase {
    const char* Name;
    const char* Charset;
    std::string Learned;  // read first, so that its characters are known
    std::string Bytes;
};

void PrintTo(const TLeftCase& c, std::ostream* os) { *os << c.Name; }

class CharacterTableLeaves : public ::testing::TestWithParam<TLeftCase> {};

TEST_P(CharacterTableLeaves, BytesItCannotVouchFor) {
    const TLeftCase& c = GetParam();
    TCharacterTable table(c.Charset);
    std::u16string units;
    if (!c.Learned.empty()) {
        ASSERT_TRUE(table.Read(c.Learned, 0, units));
    }
    units = u"kept";
    EXPECT_FALSE(table.Read(c.Bytes, 10, units));
    EXPECT_EQ(units, u"kept");
    EXPECT_FALSE(table.GivenUp());
}

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(CodePages, CharacterTableLeaves,
                         ::testing::Values(
                             // the NEC and IBM rows write some characters one way, read from two
                             TLeftCase{"written_back_otherwise", "932", "\x93\xfa",
                                       "\x93\xfa\xed\x40"},
                             TLeftCase{"cut_at_the_end", "932", "\x93\xfa", "a\x93\xfa\x96"},
                             TLeftCase{"no_text", "932", "", "\x85\x40"}),
                         [](const auto& p) { return p.param.Name; });
#else
INSTANTIATE_TEST_SUITE_P(
    Charsets, CharacterTableLeaves,
    ::testing::Values(TLeftCase{"written_back_otherwise", "CP932", "\x93\xfa", "\x93\xfa\xed\x40"},
                      TLeftCase{"cut_at_the_end", "EUC-JP", "\xc6\xfc", "a\xc6\xfc\xcb"},
                      TLeftCase{"no_text", "EUC-JP", "", "x\xa1\x20y"},
                      // a letter its writer keeps back, to join it with a mark that may follow
                      TLeftCase{"written_with_what_follows", "BIG5-HKSCS", "\xa4\xa4",
                                "\xa4\xa4\x88\x66"},
                      // Shift_JIS reads "\\" and "~" as a yen sign and an overline after its first
                      // other byte, where the bytes before it are read as ASCII
                      TLeftCase{"ascii_read_otherwise", "SHIFT_JIS", "\x93\xfa", "\x93\xfa\\"}),
    [](const auto& p) { return p.param.Name; });

// A converter that keeps a character back until it knows what follows (to join it with a mark
// after it) reads it with its neighbour: nothing can be vouched for one character at a time.
class CharacterTableGivesUp : public ::testing::TestWithParam<const char*> {};

TEST_P(CharacterTableGivesUp, WhereTheConverterKeepsACharacterBack) {
    TCharacterTable table(GetParam());
    std::u16string units = u"kept";
    const TAnsiConverter converter(GetParam());
    EXPECT_FALSE(table.Read(converter.ToAnsi(u"a\u00ca\u05d0 \u00e0"), 10, units));
    EXPECT_TRUE(table.GivenUp());
    EXPECT_FALSE(table.Read("plain", 10, units));
    EXPECT_EQ(units, u"kept");
}

INSTANTIATE_TEST_SUITE_P(Charsets, CharacterTableGivesUp,
                         ::testing::Values("CP1255", "CP1258", "TCVN5712-1"),
                         support::TValueName());
#endif

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(
    CodePages, CharacterTable,
    ::testing::Values(TTableCase{"western", "1252", u"caf\u00e9 \u00fcber"},
                      TTableCase{"cyrillic", "CP1251", u"\u043f\u0440\u0438\u0432\u0435\u0442"},
                      TTableCase{"japanese", "932", u"\u65e5\u672c\u8a9e \uff76\uff85 x"},
                      TTableCase{"chinese", "936", u"\u4e2d\u6587@example.cn"}),
    [](const auto& p) { return p.param.Name; });
#else
INSTANTIATE_TEST_SUITE_P(
    Charsets, CharacterTable,
    ::testing::Values(TTableCase{"latin1", "ISO-8859-1", u"caf\u00e9 \u00fcber"},
                      TTableCase{"koi8", "KOI8-R", u"\u043f\u0440\u0438\u0432\u0435\u0442"},
                      TTableCase{"eucjp", "EUC-JP", u"\u65e5\u672c\u8a9e \uff76\uff85 x"},
                      TTableCase{"cp932", "CP932", u"\u65e5\u672c\u8a9e \uff76\uff85 x"},
                      TTableCase{"gb18030", "GB18030", u"\U0001F600\u4e2d \u00e9\U0001F600"},
                      TTableCase{"big5", "BIG5", u"\u4e2d\u6587@example.tw"}),
    [](const auto& p) { return p.param.Name; });
#endif

}  // namespace
}  // namespace vesk
