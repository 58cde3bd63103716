#include <gtest/gtest.h>

#include "TestNames.h"

#include <clocale>
#include <utility>

#include "md5ansi/md5ansi.h"
#include "sending/SendRequest.h"
#include "texts/AnsiText.h"

namespace vesk {
namespace {

class AsciiInEveryCodePage : public ::testing::TestWithParam<const char*> {};

TEST_P(AsciiInEveryCodePage, ConvertsByteForByte) {
    const TAnsiConverter converter(GetParam());
    std::u16string all;
    std::string expected;
    // Starts at 1, so the zero character is left out of the comparison.
    for (int c = 1; c < 0x80; ++c) {
        all += char16_t(c);
        expected += char(c);
    }
    EXPECT_EQ(converter.ToAnsi(all), expected);
    EXPECT_EQ(MailDigestText(u"you@example.com", converter), "4fca794da0cf08804f99048d3c8b39c1");
}

INSTANTIATE_TEST_SUITE_P(Charsets, AsciiInEveryCodePage,
                         ::testing::Values("UTF-8", "ISO-8859-1", "CP1252", "CP932", "EUC-JP"),
                         support::TValueName());

// The literals are split before b because a hex escape takes in as many hex digits as follow, and
// b is one.
TEST(AnsiText, DoubleByteCodePageGivesTwoBytesPerCharacter) {
    const TAnsiConverter cp932("CP932");
    EXPECT_EQ(cp932.ToAnsi(u"あ"), "\x82\xA0");
    EXPECT_EQ(cp932.ToAnsi(u"a日本b"),
              "a\x93\xfa\x96\x7b"
              "b");
    EXPECT_EQ(cp932.FromAnsi("a\x93\xfa\x96\x7b"
                             "b"),
              u"a日本b");
}

// Lines decoded one after another into one string: each leaves nothing of the one before.
TEST(AnsiText, DecodingIntoAStringReplacesWhatItHeld) {
    const TAnsiConverter cp932("CP932");
    std::u16string into = u"a longer line that was there before";
    // Long and short lines alternate with an empty one between, so leftovers of a longer line
    // would show in the next.
    const std::pair<std::string, std::u16string> lines[] = {
        {"short", u"short"}, {"\x93\xfa\x96\x7b", u"日本"},           {"x", u"x"},
        {"", u""},           {"\x82\xA0\x82\xA0\x82\xA0", u"あああ"}, {"b", u"b"},
    };
    for (const auto& [bytes, text] : lines) {
        cp932.FromAnsi(bytes, into);
        EXPECT_TRUE(into == text) << "after \"" << bytes << "\"";
        EXPECT_TRUE(cp932.FromAnsi(bytes) == text);
    }
}

// Bytes that are no text in the code page are said to be so, not only replaced.
TEST(AnsiText, DecodingSaysWhetherEveryByteWasText) {
    // The same byte E9 is text in ISO-8859-1 but a cut-off sequence in UTF-8, and a CP932 lead
    // byte alone is no text either.
    const struct {
        const char* Charset;
        std::string Bytes;
        bool Readable;
    } cases[] = {
        {"UTF-8", "you@example.com", true}, {"UTF-8", "caf\xC3\xA9", true},
        {"UTF-8", "caf\xE9", false},        {"UTF-8", "a\xED\xA0\x80", false},  // a surrogate
        {"UTF-8", "\xC3", false},           {"CP932", "\x93\xfa\x96\x7b", true},
        {"CP932", "\x82", false},           {"ISO-8859-1", "caf\xE9", true},
    };
    std::u16string into;
    for (const auto& c : cases) {
        const TAnsiConverter converter(c.Charset);
        EXPECT_EQ(converter.FromAnsi(c.Bytes, into), c.Readable) << c.Charset << " " << c.Bytes;
        // Unreadable input must still leave a visible U+FFFD in the result, besides the false
        // return.
        if (!c.Readable) {
            EXPECT_NE(into.find(u'\uFFFD'), std::u16string::npos);
        }
    }
}

TEST(AnsiText, CharacterTheCodePageLacksBecomesQuestionMark) {
    const TAnsiConverter latin1("ISO-8859-1");
    EXPECT_EQ(latin1.ToAnsi(u"caf\u00e9"), "caf\xe9");
    EXPECT_EQ(latin1.ToAnsi(u"a\u3042b"), "a?b");
    // U+1F600 takes two UTF-16 units, yet must give one question mark, not two.
    EXPECT_EQ(latin1.ToAnsi(u"a\U0001F600b"), "a?b");  // a surrogate pair is one character
    EXPECT_EQ(latin1.ToAnsi(u"\u3042\u3042"), "??");
}

// UTF-8 could hold any real character, so a question mark here comes from a broken pair alone; the
// last line shows a whole pair passing as four bytes.
TEST(AnsiText, LoneSurrogatesBecomeQuestionMarks) {
    const TAnsiConverter utf8("UTF-8");
    EXPECT_EQ(utf8.ToAnsi(u"a\xD800"
                          u"b"),
              "a?b");
    EXPECT_EQ(utf8.ToAnsi(u"a\xDC00"), "a?");
    EXPECT_EQ(utf8.ToAnsi(u"\xD800"), "?");
    EXPECT_EQ(utf8.ToAnsi(u"\u00e9\U0001F600"), "\xC3\xA9\xF0\x9F\x98\x80");
}

TEST(AnsiText, ConvertsLongTextWholly) {
    const TAnsiConverter cp932("CP932");
    const std::u16string text(100000, u'あ');
    const std::string bytes = cp932.ToAnsi(text);
    // Two bytes for each of 100000 characters. The size is asserted because substr(199998) throws
    // on a shorter string.
    ASSERT_EQ(bytes.size(), 200000u);
    EXPECT_EQ(bytes.substr(199998), "\x82\xA0");
}

TEST(AnsiText, TheCLocaleStandsAsUtf8) {
    // Copied into a string because a later setlocale call may overwrite the text it points to.
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "C");
    EXPECT_EQ(TAnsiConverter::FromSystem().Charset(), "UTF-8");
    // A system may lack this locale; setlocale then returns null and the check is passed over.
    if (std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr) {
        EXPECT_EQ(TAnsiConverter::FromSystem().Charset(), "UTF-8");
    }
    std::setlocale(LC_CTYPE, saved.c_str());
}

TEST(AnsiText, UnknownCharsetIsRefused) {
    EXPECT_THROW(TAnsiConverter("NO-SUCH-CHARSET-42"), std::invalid_argument);
}

}  // namespace
}  // namespace vesk
