// A text that comes in pieces (a line of any length) reads as the whole text would, wherever the
// pieces are cut: in a character, between its bytes, or between the bytes of a bad one.
#include <gtest/gtest.h>

#include <string>

#include "texts/AnsiText.h"

namespace vesk {
namespace {

struct TPiecesCase {
    const char* Name;
    const char* Charset;
    std::string Bytes;
};
void PrintTo(const TPiecesCase& row, std::ostream* os) { *os << row.Name; }

class TextInPieces : public ::testing::TestWithParam<TPiecesCase> {
protected:
    // the text read in pieces cut at the given places, and whether it was all text
    std::pair<std::u16string, bool> Read(TAnsiDecoder& decoder, const std::string& bytes,
                                         std::initializer_list<std::size_t> cuts) {
        decoder.Start();
        std::u16string whole, piece;
        std::size_t from = 0;
        for (const std::size_t cut : cuts) {
            decoder.Add(std::string_view(bytes).substr(from, cut - from), false, piece);
            whole += piece;
            from = cut;
        }
        decoder.Add(std::string_view(bytes).substr(from), true, piece);
        whole += piece;
        return {whole, decoder.Readable()};
    }
};

TEST_P(TextInPieces, ReadsAsTheWholeTextWhereverItIsCut) {
    const TPiecesCase& c = GetParam();
    const TAnsiConverter converter(c.Charset);
    std::u16string expected;
    const bool readable = converter.FromAnsi(c.Bytes, expected);
    TAnsiDecoder decoder(c.Charset);
    const std::size_t n = c.Bytes.size();
    EXPECT_EQ(Read(decoder, c.Bytes, {}), std::make_pair(expected, readable));
    for (std::size_t i = 0; i <= n; ++i) {
        EXPECT_EQ(Read(decoder, c.Bytes, {i}), std::make_pair(expected, readable))
            << "cut at " << i;
        for (std::size_t j = i; j <= n; ++j)
            EXPECT_EQ(Read(decoder, c.Bytes, {i, j}), std::make_pair(expected, readable))
                << "cut at " << i << " and " << j;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Charsets, TextInPieces,
    ::testing::Values(TPiecesCase{"ascii", "UTF-8", "you@example.com"},
                      TPiecesCase{"utf8_two_three_four_bytes", "UTF-8",
                                  "a\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80z"},
                      TPiecesCase{"utf8_bad_byte", "UTF-8",
                                  "ab\xE9"
                                  "cd\xC3"},
                      TPiecesCase{"utf8_cut_at_the_end", "UTF-8", "abc\xE3\x81"},
                      TPiecesCase{"cp932_double_bytes", "CP932",
                                  "a\x93\xfa\x96\x7b"
                                  "b\x82\xA0"},
                      TPiecesCase{"cp932_lead_byte_at_the_end", "CP932", "a\x93\xfa\x82"},
                      // its reader keeps a letter back until it knows whether a mark follows
                      TPiecesCase{"cp1255_letter_kept_back", "CP1255",
                                  "a\xf9xy\xe9"
                                  "z"}),
    [](const auto& row) { return std::string(row.param.Name); });

// One decoder reads one text after another; nothing of the last one's end reaches the next.
TEST(TextInPiecesOneAfterAnother, EachStartsAfresh) {
    TAnsiDecoder decoder("UTF-8");
    std::u16string piece;
    decoder.Start();
    decoder.Add("ab\xE3\x81", false, piece);
    decoder.Start();
    decoder.Add(
        "\x82"
        "c",
        true, piece);
    EXPECT_FALSE(decoder.Readable());  // a continuation byte on its own
    decoder.Start();
    decoder.Add("ok", true, piece);
    EXPECT_EQ(piece, u"ok");
    EXPECT_TRUE(decoder.Readable());
}

}  // namespace
}  // namespace vesk
