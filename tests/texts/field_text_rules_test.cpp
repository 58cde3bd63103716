#include <gtest/gtest.h>

#include "texts/FieldTextRules.h"
#include "texts/Utf.h"
#include "TestNames.h"

namespace vesk {
namespace {

struct TTrimCase {
    std::u16string Text;
    std::u16string Trimmed;
};
// Shows the text itself in a failure message rather than the bytes of the struct.
void PrintTo(const TTrimCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.Text); }

class Trimming : public ::testing::TestWithParam<TTrimCase> {};

// Characters up to U+0020 go from both ends. The \x21 row is the first character above that limit
// and stays, as do spaces inside the text; the row with zeros passes a length, since a pointer
// alone would stop at the first zero.
TEST_P(Trimming, RemovesOnlyControlsAndSpacesAtTheEnds) {
    EXPECT_EQ(std::u16string(Trim(GetParam().Text)), GetParam().Trimmed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Trimming,
    ::testing::Values(TTrimCase{u"", u""}, TTrimCase{u"   ", u""}, TTrimCase{u"\t\r\n \x01", u""},
                      TTrimCase{std::u16string(u"\0a\0", 3), u"a"},
                      TTrimCase{u"  you@example.com ", u"you@example.com"},
                      TTrimCase{u" a b ", u"a b"},
                      TTrimCase{u"a\u3000", u"a\u3000"},              // ideographic space stays
                      TTrimCase{u"\u00A0a\u00A0", u"\u00A0a\u00A0"},  // no-break space stays
                      TTrimCase{u"\x21x\x21", u"\x21x\x21"}),
    vesk::support::TValueName());

struct TPortCase {
    std::u16string Text;
    int Port;
};
void PrintTo(const TPortCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.Text) << " -> " << c.Port;
}

class PortReading : public ::testing::TestWithParam<TPortCase> {};

// 70000 gives 70000 - 65536 = 4464, and -1 has its low 16 bits all set, so 65535. Leading spaces
// are accepted, but a trailing space or a leading tab gives the default.
TEST_P(PortReading, GivesTheLow16BitsOrTheDefault) {
    EXPECT_EQ(ReadPort(GetParam().Text), GetParam().Port) << Utf16ToUtf8(GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PortReading,
    ::testing::Values(
        TPortCase{u"", 44023}, TPortCase{u"   ", 44023}, TPortCase{u"8080", 8080},
        TPortCase{u" 8080", 8080}, TPortCase{u"   8080", 8080}, TPortCase{u"8080 ", 44023},
        TPortCase{u"\t8080", 44023}, TPortCase{u"\u00A08080", 44023}, TPortCase{u"+80", 80},
        TPortCase{u"-1", 65535}, TPortCase{u"65536", 0}, TPortCase{u"70000", 4464},
        TPortCase{u"0", 0}, TPortCase{u"131072", 0}, TPortCase{u"0080", 80},
        TPortCase{u"00000000000000000000080", 80}, TPortCase{u"$1F90", 8080},
        TPortCase{u"0x1f90", 8080}, TPortCase{u"0X1F90", 8080}, TPortCase{u"x1F90", 8080},
        TPortCase{u"X1f90", 8080}, TPortCase{u"-$1", 65535}, TPortCase{u"+0x50", 80},
        TPortCase{u"$FFFFFFFF", 65535}, TPortCase{u"$000000001F90", 8080},
        TPortCase{u"$100000000", 44023}, TPortCase{u"$", 44023}, TPortCase{u"0x", 44023},
        TPortCase{u"$-1", 44023}, TPortCase{u"+-1", 44023}, TPortCase{u"--1", 44023},
        TPortCase{u"+", 44023}, TPortCase{u"- 1", 44023}, TPortCase{u"12ab", 44023},
        TPortCase{u"1 2", 44023}, TPortCase{u"2147483647", 65535}, TPortCase{u"2147483648", 44023},
        TPortCase{u"-2147483648", 0}, TPortCase{u"-2147483649", 44023},
        TPortCase{u"99999999999999999999", 44023},
        TPortCase{u"\uFF18\uFF10", 44023},  // fullwidth digits are not digits here
        TPortCase{u"0x1g", 44023}),
    vesk::support::TValueName());

// Hex covers the full 32 bits, so $FFFFFFFF is -1, while decimal stops at 2147483647. Negating
// $80000000 gives the same value again, as its positive counterpart does not fit.
TEST(IntegerReading, KeepsTheSignedValue) {
    EXPECT_EQ(TryReadInteger(u"$FFFFFFFF"), -1);
    // Written as a subtraction because 2147483648 does not fit an int, so the minimum has no
    // direct literal.
    EXPECT_EQ(TryReadInteger(u"$80000000"), -2147483647 - 1);
    EXPECT_EQ(TryReadInteger(u"-$80000000"), -2147483647 - 1);
    EXPECT_EQ(TryReadInteger(u"-0"), 0);
    EXPECT_EQ(TryReadInteger(u"-2147483648"), -2147483647 - 1);
    EXPECT_FALSE(TryReadInteger(u"2147483648").has_value());
}

// An empty Address means the text must be refused as a literal.
struct TLiteralCase {
    std::u16string Text;
    std::optional<TIPv4> Address;
};
void PrintTo(const TLiteralCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.Text) << " -> "
        << (c.Address ? ToDottedText(*c.Address) : "none");
}

class LiteralAddress : public ::testing::TestWithParam<TLiteralCase> {};

// Fields follow the integer rules above, so hex, signs and leading zeros pass as long as the value
// is 0 to 255; -0 passes and -1 does not.
TEST_P(LiteralAddress, FourFieldsFrom0To255) {
    EXPECT_EQ(TryParseLiteralIPv4(GetParam().Text), GetParam().Address)
        << Utf16ToUtf8(GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LiteralAddress,
    ::testing::Values(
        TLiteralCase{u"127.0.0.1", TIPv4{127, 0, 0, 1}},
        TLiteralCase{u"127.0.0.1.", TIPv4{127, 0, 0, 1}},
        TLiteralCase{u"127.0.0.1.5", std::nullopt}, TLiteralCase{u"127.0.0.1..", std::nullopt},
        TLiteralCase{u"127.0.1", std::nullopt}, TLiteralCase{u"127.1", std::nullopt},
        TLiteralCase{u"127", std::nullopt}, TLiteralCase{u"", std::nullopt},
        TLiteralCase{u"127.0.0.", std::nullopt}, TLiteralCase{u"127..0.1", std::nullopt},
        TLiteralCase{u" 127 . 0 .\t0 . 1 ", TIPv4{127, 0, 0, 1}},
        TLiteralCase{u"0x7f.0.0.$1", TIPv4{127, 0, 0, 1}},
        TLiteralCase{u"127.000.0.01", TIPv4{127, 0, 0, 1}},
        TLiteralCase{u"-0.0.0.0", TIPv4{0, 0, 0, 0}},
        TLiteralCase{u"255.255.255.255", TIPv4{255, 255, 255, 255}},
        TLiteralCase{u"256.0.0.1", std::nullopt}, TLiteralCase{u"-1.0.0.1", std::nullopt},
        TLiteralCase{u"+1.2.3.4", TIPv4{1, 2, 3, 4}}, TLiteralCase{u"localhost", std::nullopt},
        TLiteralCase{u"a.b.c.d", std::nullopt}, TLiteralCase{u"1.2.3.4x", std::nullopt}),
    vesk::support::TValueName());

TEST(DottedText, DecimalWithoutLeadingZeros) {
    EXPECT_EQ(ToDottedText({127, 0, 0, 1}), "127.0.0.1");
    EXPECT_EQ(ToDottedText({10, 200, 3, 255}), "10.200.3.255");
}

TEST(Utf, RoundTripsAndReplacesLoneSurrogates) {
    const std::u16string text = u"a\u00e9\u3042\U0001F600";
    // The text has characters of one, two, three and four UTF-8 bytes, the last being a surrogate
    // pair in UTF-16.
    EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
    // EF BF BD is U+FFFD in UTF-8, so here a lone surrogate becomes the replacement character and
    // not a question mark.
    EXPECT_EQ(Utf16ToUtf8(u"a\xD800"
                          u"b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(Utf8ToUtf16("a\xFF"
                          "b"),
              u"a\uFFFDb");
    // an overlong NUL: C0 never starts a character, so each byte is one U+FFFD, as Unicode advises
    EXPECT_EQ(Utf8ToUtf16("\xC0\x80"), u"\uFFFD\uFFFD");
}

}  // namespace
}  // namespace vesk
