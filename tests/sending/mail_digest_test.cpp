// The digest a send carries for an address: trimmed, in the code page, MD5, 32 hex characters.
#include <gtest/gtest.h>

#include <algorithm>

#include "md5ansi/md5ansi.h"
#include "sending/SendRequest.h"
#include "texts/AnsiText.h"
#include "texts/FieldTextRules.h"

namespace vesk {
namespace {

// An ASCII address of any length, around the digest's block sizes, gives the digest of its bytes.
TEST(MailDigest, AsciiOfEveryLengthIsTheDigestOfItsBytes) {
    const TAnsiConverter utf8("UTF-8");
    for (std::size_t length : {1u, 55u, 56u, 63u, 64u, 65u, 127u, 128u, 129u, 1000u}) {
        std::string bytes;
        for (std::size_t i = 0; i < length; ++i) bytes += char('!' + i % 94);
        const std::u16string text(bytes.begin(), bytes.end());
        EXPECT_EQ(MailDigestText(u" " + text + u"\t", utf8),
                  DigestToHexText(DigestOfAnsiText(bytes)))
            << length;
    }
    // a character past the first block still goes through the code page
    const TAnsiConverter cp932("CP932");
    const std::u16string late = std::u16string(70, u'a') + u"あ";
    EXPECT_EQ(MailDigestText(late, cp932),
              DigestToHexText(DigestOfAnsiText(std::string(70, 'a') + "\x82\xA0")));
}

TEST(MailDigest, TrimsButKeepsInnerAndNonAsciiBlanks) {
    const TAnsiConverter utf8("UTF-8");
    EXPECT_EQ(MailDigestText(u"  \tabc \r\n", utf8), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_NE(MailDigestText(u"a bc", utf8), MailDigestText(u"abc", utf8));
    EXPECT_NE(MailDigestText(u"abc\u3000", utf8), MailDigestText(u"abc", utf8));
    EXPECT_NE(MailDigestText(u"abc\u00A0", utf8), MailDigestText(u"abc", utf8));
    // the digest is of the code page's bytes, not of UTF-16
    EXPECT_EQ(MailDigestText(u"あ", TAnsiConverter("CP932")),
              MailDigestText(u"\u201a\u00a0", TAnsiConverter("CP1252")));
}

// An address that comes in pieces gives the digest of the whole, wherever the pieces are cut:
// in its leading or trailing blanks, inside a surrogate pair, between a blank and a character.
struct TDigestPiecesCase {
    const char* Name;
    const char* Charset;
    std::u16string Text;
};
void PrintTo(const TDigestPiecesCase& row, std::ostream* os) { *os << row.Name; }

class MailDigestInPieces : public ::testing::TestWithParam<TDigestPiecesCase> {};

TEST_P(MailDigestInPieces, IsTheDigestOfTheWholeWhereverItIsCut) {
    const TDigestPiecesCase& c = GetParam();
    const TAnsiConverter codePage(c.Charset);
    const std::string expected = MailDigestText(c.Text, codePage);
    const bool blank = Trim(c.Text).empty();
    TMailDigester digester(codePage);
    const std::u16string_view text = c.Text;
    // a piece of ASCII alone also as its bytes, as standard input's reader hands it on
    for (const bool asBytes : {false, true}) {
        const auto add = [&](std::u16string_view piece) {
            const bool ascii =
                std::all_of(piece.begin(), piece.end(), [](char16_t u) { return u < 0x80; });
            if (!asBytes || !ascii) return digester.Add(piece);
            digester.AddAscii(std::string(piece.begin(), piece.end()));
        };
        for (std::size_t i = 0; i <= text.size(); ++i) {
            for (std::size_t j = i; j <= text.size(); ++j) {
                add(text.substr(0, i));
                add(text.substr(i, j - i));
                add(text.substr(j));
                EXPECT_EQ(digester.Blank(), blank)
                    << "cut at " << i << " and " << j << (asBytes ? ", ASCII as bytes" : "");
                EXPECT_EQ(DigestToHexText(digester.Finish()), expected)
                    << "cut at " << i << " and " << j << (asBytes ? ", ASCII as bytes" : "");
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, MailDigestInPieces,
    ::testing::Values(
        TDigestPiecesCase{"blanks_around_and_inside", "UTF-8", u" \t a b\r\n c \x01 \t"},
        TDigestPiecesCase{"only_blanks", "UTF-8", u" \t\r\n "},
        TDigestPiecesCase{"empty", "UTF-8", u""},
        TDigestPiecesCase{"surrogate_pair", "UTF-8", u" a\U0001F600b\U0001F600 "},
        TDigestPiecesCase{"lone_surrogates", "UTF-8", u"\xD83D a\xDE00\xD83D\xD83D"},
        TDigestPiecesCase{"lone_high_surrogate_before_blanks", "CP932", u"a\xD83D  "},
        TDigestPiecesCase{"code_page_characters", "CP932", u"  日本 あ\u3000x "},
        TDigestPiecesCase{"lacking_in_the_code_page", "CP1252", u"caf\u00e9 \u3042 "}),
    [](const auto& row) { return std::string(row.param.Name); });

// A long address: blanks held back across many pieces, and taken back when nothing follows.
TEST(MailDigestInPiecesLong, BlanksAcrossManyPiecesAreTakenBackAtTheEnd) {
    const TAnsiConverter utf8("UTF-8");
    TMailDigester digester(utf8);
    std::u16string whole;
    for (int i = 0; i < 100; ++i) {
        const std::u16string piece =
            i % 3 == 0 ? std::u16string(1000, u'x') : std::u16string(700, u' ');
        whole += piece;
        digester.Add(piece);
    }
    EXPECT_EQ(DigestToHexText(digester.Finish()), MailDigestText(whole, utf8));
}

}  // namespace
}  // namespace vesk
