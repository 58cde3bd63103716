// Input: the lines of standard input.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "input/Addresses.h"
#include "input/StandardInput.h"
#include "texts/AnsiText.h"
#include "texts/Utf.h"

namespace vesk::cli {
namespace {

// Standard input is the test's own for a while: a file, removed as it is made, with what a
// producer wrote.
class StandardInputLines : public ::testing::Test {
protected:
    void Feed(const std::string& text) {
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
        std::fflush(file);
        ::lseek(fileno(file), 0, SEEK_SET);
        fSaved = ::dup(0);
        ::dup2(fileno(file), 0);
        std::fclose(file);
    }
    void TearDown() override {
        if (fSaved < 0) return;
        ::dup2(fSaved, 0);
        ::close(fSaved);
    }
    // the lines put together from their pieces, none of which may be larger than the buffer
    std::vector<std::string> AllLines(TLineReader& reader) {
        std::vector<std::string> lines;
        std::string line;
        std::string_view piece;
        bool ends = false;
        while (reader.Next(piece, ends)) {
            EXPECT_LE(piece.size(), TLineReader::PieceBytes);
            line += piece;
            if (!ends) continue;
            lines.push_back(std::move(line));
            line.clear();
        }
        EXPECT_EQ(line, "") << "a line that never ended";
        return lines;
    }

private:
    int fSaved = -1;
};

TEST_F(StandardInputLines, ComeWithoutTheirBreaksTheLastOneToo) {
    Feed("a@b\r\n\nc@d\n  e@f  \r\nlast");
    TLineReader reader;
    EXPECT_EQ(AllLines(reader), (std::vector<std::string>{"a@b", "", "c@d", "  e@f  ", "last"}));
    EXPECT_EQ(reader.Error(), 0);
}

TEST_F(StandardInputLines, ALineLongerThanTheBufferComesInPiecesThatMakeItWhole) {
    const std::string line(300000, 'x');
    Feed(line + "\nshort\n");
    TLineReader reader;
    EXPECT_EQ(AllLines(reader), (std::vector<std::string>{line, "short"}));
}

// where a piece ends is no part of the text: a "\r\n" the buffer's end cuts in two is still the
// line's break, and a line that fills the buffer exactly still ends
TEST_F(StandardInputLines, ThePiecesEndsChangeNoLine) {
    const std::size_t full = TLineReader::PieceBytes;
    const std::string cut(full - 1, 'c'), exact(full, 'e'), twice(2 * full, 't');
    Feed(cut + "\r\n" + exact + "\n" + twice + "\r\n" + std::string(full - 1, 'r') + "\rx\n" +
         exact);
    TLineReader reader;
    EXPECT_EQ(AllLines(reader), (std::vector<std::string>{
                                    cut, exact, twice, std::string(full - 1, 'r') + "\rx", exact}));
    EXPECT_EQ(reader.Error(), 0);
}

// A list read in pieces of any size reads as the whole text: here a byte at a time, a
// character cut across pieces, a byte order mark, and a "\r" inside a line and before a break.
TEST(AddressLines, InPiecesReadAsTheWholeText) {
    const TAnsiConverter utf8{"UTF-8"};
    const std::string text(
        "\xEF\xBB\xBF"
        "a\xEF\xBB\xBF\x01\r\x10j\r\n\nb\r",
        16);
    std::vector<std::u16string> whole, pieces;
    ForEachAddressLine(text, {utf8, utf8}, [&](const TAddress& a) { whole.push_back(a.Text); });
    TAddressLines lines({utf8, utf8});
    const TAddressLines::TEach each = [&](const TAddress& a) { pieces.push_back(a.Text); };
    for (const char c : text) lines.Add(std::string_view(&c, 1), each);
    lines.Finish(each);
    EXPECT_EQ(whole, (std::vector<std::u16string>{u"a\uFEFF\x01\r\x10j", u"", u"b"}));
    EXPECT_EQ(pieces, whole);
}

// An address longer than a report repeats is shown as its first ShownCharacters characters, a
// surrogate pair being one character and never cut in two; its length in bytes is said.
struct TShortenCase {
    const char* Name;
    std::size_t Before;  // ASCII characters before the pair
    bool After;          // an ASCII character after it
    std::size_t ShownUnits;
    bool Shortened;
};
void PrintTo(const TShortenCase& row, std::ostream* os) { *os << row.Name; }

class Shortening : public ::testing::TestWithParam<TShortenCase> {};

TEST_P(Shortening, KeepsASurrogatePairWhole) {
    const TShortenCase& c = GetParam();
    const TAnsiConverter utf8{"UTF-8"};
    const std::string address =
        std::string(c.Before, 'a') + "\xF0\x9F\x98\x80" + (c.After ? "b" : "");
    for (const std::size_t piece : {address.size(), std::size_t(1), std::size_t(4095)}) {
        std::vector<std::u16string> shown;
        std::vector<std::optional<std::uint64_t>> lengths;
        TAddressLines lines({utf8, utf8});
        const TAddressLines::TEach each = [&](const TAddress& a) {
            shown.push_back(a.Text);
            lengths.push_back(a.Length);
        };
        for (std::size_t at = 0; at < address.size(); at += piece)
            lines.Add(std::string_view(address).substr(at, piece), each);
        lines.Finish(each);
        ASSERT_EQ(shown.size(), 1u) << piece;
        EXPECT_EQ(shown[0].size(), c.ShownUnits) << piece;
        EXPECT_FALSE(IsHighSurrogate(shown[0].back())) << piece;
        EXPECT_EQ(lengths[0].has_value(), c.Shortened) << piece;
        if (c.Shortened) {
            EXPECT_EQ(*lengths[0], address.size()) << piece;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Shortening,
    ::testing::Values(TShortenCase{"pair_is_the_last_shown", ShownCharacters - 1, true,
                                   ShownCharacters + 1, true},
                      TShortenCase{"pair_just_past_the_end", ShownCharacters, false,
                                   ShownCharacters, true},
                      TShortenCase{"pair_ends_a_whole_address", ShownCharacters - 1, false,
                                   ShownCharacters + 1, false},
                      TShortenCase{"short_address", 3, true, 6, false}),
    [](const auto& row) { return std::string(row.param.Name); });

}  // namespace
}  // namespace vesk::cli
