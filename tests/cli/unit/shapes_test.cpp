// The lines' and objects' shapes: what a user's text becomes on a terminal, the box's text on
// one line, a received datagram's line, JSON's text and objects.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "shapes/FixedText.h"
#include "shapes/Json.h"
#include "shapes/Shapes.h"
#include "texts/Utf.h"
#include "TestNames.h"

namespace vesk::cli {
namespace {

struct TTextCase {
    std::u16string Given, Shown;
};
void PrintTo(const TTextCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.Given); }

// Where lines are written in UTF-8, a name whose bytes Printable would leave alone is written
// as its bytes: each case agrees with Printable itself.
struct TAsIsCase {
    const char* Name;
    std::string Utf8;
    bool AsIs;
};
void PrintTo(const TAsIsCase& row, std::ostream* os) { *os << row.Name; }

class PrintsAsIsText : public ::testing::TestWithParam<TAsIsCase> {};

TEST_P(PrintsAsIsText, AgreesWithPrintable) {
    const std::u16string units = Utf8ToUtf16(GetParam().Utf8);
    EXPECT_EQ(PrintsAsIs(GetParam().Utf8), GetParam().AsIs);
    EXPECT_EQ(Printable(units) == units, GetParam().AsIs);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrintsAsIsText,
    ::testing::Values(TAsIsCase{"ascii", "a@x", true},
                      TAsIsCase{"accents", "us\xc3\xa9r@ex\xc3\xa4mple.com", true},
                      TAsIsCase{"japanese", "\xe6\x97\xa5\xe6\x9c\xac@x", true},
                      TAsIsCase{"emoji", "\xf0\x9f\x98\x80@x", true},
                      TAsIsCase{"no_break_space",
                                "a\xc2\xa0"
                                "b",
                                true},
                      TAsIsCase{"backslash", "a\\b", false}, TAsIsCase{"tab", "a\tb", false},
                      TAsIsCase{"delete", "a\x7f", false},
                      TAsIsCase{"c1_next_line", "a\xc2\x85", false},
                      TAsIsCase{"soft_hyphen",
                                "a\xc2\xad"
                                "b",
                                false},
                      TAsIsCase{"zero_width_space",
                                "a\xe2\x80\x8b"
                                "b",
                                false},
                      TAsIsCase{"right_to_left_override", "\xe2\x80\xae@x", false},
                      TAsIsCase{"byte_order_mark", "\xef\xbb\xbf@x", false},
                      TAsIsCase{"language_tag", "a\xf3\xa0\x80\x81", false}),
    [](const auto& row) { return std::string(row.param.Name); });

class PrintableText : public ::testing::TestWithParam<TTextCase> {};

TEST_P(PrintableText, StaysOneLineAndReadsBackAsItWas) {
    EXPECT_EQ(Printable(GetParam().Given), GetParam().Shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrintableText,
    ::testing::Values(
        TTextCase{u"you@example.com", u"you@example.com"},
        TTextCase{u"a\nb\rc\td", u"a\\x0ab\\x0dc\\x09d"},
        TTextCase{u"\x1b]2;x\x07", u"\\x1b]2;x\\x07"},
        TTextCase{u"del\x7f c1\x85\x9f", u"del\\x7f c1\\x85\\x9f"},
        TTextCase{u"back\\slash", u"back\\\\slash"},
        TTextCase{u"caf\u00e9 \u9001\u4fe1", u"caf\u00e9 \u9001\u4fe1"},
        // what reorders the line or hides text: the bidirectional controls, the
        // invisible marks, the separators, a tag beyond the first plane
        TTextCase{u"moc.elpmaxe@\u202euoy", u"moc.elpmaxe@\\u{202e}uoy"},
        TTextCase{u"\u2066a\u2069\u061c\u200e", u"\\u{2066}a\\u{2069}\\u{061c}\\u{200e}"},
        TTextCase{u"a\u200bb\u2060c\ufeffd\u00ade", u"a\\u{200b}b\\u{2060}c\\u{feff}d\\u{00ad}e"},
        TTextCase{u"line\u2028para\u2029", u"line\\u{2028}para\\u{2029}"},
        TTextCase{u"tag\U000E0041", u"tag\\u{e0041}"},
        // what stays: a letter beyond the first plane, a lone surrogate
        TTextCase{u"\U0001F600 \xD800x", u"\U0001F600 \xD800x"}),
    vesk::support::TValueName());

TEST(OneLineText, EachLineBreakIsOneSpaceAndNoneIsLeftAtTheEnd) {
    EXPECT_EQ(OneLine(u"Socket Error # 10057\r\nSocket is not connected."),
              u"Socket Error # 10057 Socket is not connected.");
    EXPECT_EQ(OneLine(u"a\n\nb\rc\r\n"), u"a  b c");
    EXPECT_EQ(OneLine(u""), u"");
}

// A stream of lines keeps the head of the line before: each line is still the one made alone,
// whatever changes from one to the next (the source's address or port, the length, text or hex,
// cut short, JSON), and whatever stays.
TEST(DatagramStream, EachLineIsTheOneMadeAlone) {
    struct TStep {
        TSockAddrIn From;
        std::string Payload;
        bool Json, Truncated;
    };
    const TSockAddrIn a{{127, 0, 0, 1}, 50123}, b{{127, 0, 0, 1}, 50124}, c{{10, 0, 0, 1}, 50123};
    const std::string digest = "0cc175b9c0f1b6a831c399e269772661";
    const std::vector<TStep> steps = {
        {a, digest, false, false},     {a, digest, false, false},
        {b, digest, false, false},     {c, digest, false, false},
        {c, "0cc175b9", false, false}, {c, "0cc175b\x01", false, false},
        {c, "0cc175b9", false, true},  {c, "0cc175b9", true, true},
        {c, "0cc175b9", true, false},  {a, digest, true, false},
        {a, digest, false, false},     {a, "", false, false}};
    TDatagramLines stream;
    std::string streamed, alone;
    for (const TStep& step : steps) {
        stream.Add(streamed, step.From, step.Payload.data(), step.Payload.size(), step.Json,
                   step.Truncated);
        DatagramLine(alone, step.From, step.Payload.data(), step.Payload.size(), step.Json,
                     step.Truncated);
        ASSERT_EQ(streamed, alone);
    }
}

struct TDatagramCase {
    std::string Payload;
    bool Json;
    std::string Line;
    bool Truncated = false;  // cut short by the buffer it came in
};

void PrintTo(const TDatagramCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.Line); }

class ReceivedDatagram : public ::testing::TestWithParam<TDatagramCase> {};

TEST_P(ReceivedDatagram, IsOneLineOfTextOrHex) {
    std::string line = "before\n";
    DatagramLine(line, TSockAddrIn{{127, 0, 0, 1}, 50123}, GetParam().Payload.data(),
                 GetParam().Payload.size(), GetParam().Json, GetParam().Truncated);
    EXPECT_EQ(line, "before\n" + GetParam().Line);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReceivedDatagram,
    ::testing::Values(
        TDatagramCase{"0cc175b9c0f1b6a831c399e269772661", false,
                      "127.0.0.1:50123 32 text 0cc175b9c0f1b6a831c399e269772661\n"},
        TDatagramCase{std::string("\x00\xff\x10", 3), false, "127.0.0.1:50123 3 hex 00ff10\n"},
        TDatagramCase{"two words\n", false, "127.0.0.1:50123 10 hex 74776f20776f7264730a\n"},
        TDatagramCase{"", false, "127.0.0.1:50123 0 text\n"},
        TDatagramCase{"say \"hi\" \\", true,
                      "{\"source\":\"127.0.0.1\",\"port\":50123,\"length\":10,\"encoding\":"
                      "\"text\",\"payload\":\"say \\\"hi\\\" \\\\\"}\n"},
        TDatagramCase{std::string("\x00\x01", 2), true,
                      "{\"source\":\"127.0.0.1\",\"port\":50123,\"length\":2,\"encoding\":\"hex\","
                      "\"payload\":\"0001\"}\n"},
        TDatagramCase{"0cc175b9", false, "127.0.0.1:50123 8 truncated text 0cc175b9\n", true},
        TDatagramCase{"0cc175b9", true,
                      "{\"source\":\"127.0.0.1\",\"port\":50123,\"length\":8,\"truncated\":true,"
                      "\"encoding\":\"text\",\"payload\":\"0cc175b9\"}\n",
                      true}),
    vesk::support::TValueName());

// A JSON object's text as JSON escapes it: the quote, the backslash and every control character
// escaped, other characters as they are, and bytes that are no UTF-8 as U+FFFD.
struct TJsonTextCase {
    std::string Given, Written;
};

void PrintTo(const TJsonTextCase& c, std::ostream* os) { *os << c.Given; }

class JsonText : public ::testing::TestWithParam<TJsonTextCase> {};

TEST_P(JsonText, IsEscapedAsJsonSays) {
    EXPECT_EQ(TJsonObject().Add("t", GetParam().Given).Line(),
              "{\"t\":\"" + GetParam().Written + "\"}\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonText,
    ::testing::Values(TJsonTextCase{"you@example.com", "you@example.com"},
                      TJsonTextCase{"a\"b\\c/", "a\\\"b\\\\c/"},
                      TJsonTextCase{std::string("\0\x01\x1f", 3), "\\u0000\\u0001\\u001f"},
                      TJsonTextCase{"\b\t\n\v\f\r\x7f", "\\b\\t\\n\\u000b\\f\\r\x7f"},
                      TJsonTextCase{"caf\xC3\xA9 \xE3\x81\x82 \xF0\x9F\x98\x80 \xE2\x80\xAE",
                                    "caf\xC3\xA9 \xE3\x81\x82 \xF0\x9F\x98\x80 \xE2\x80\xAE"},
                      TJsonTextCase{
                          "a\xE9z \xC3 \xED\xA0\x80 \xF4\x90\x80\x80",
                          "a\xEF\xBF\xBDz \xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD "
                          "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}),
    vesk::support::TValueName());

TEST(JsonObject, KeepsItsFieldsInOrderAndKnowsWhichItHas) {
    TJsonObject j;
    j.Add("address", "a").Add("ok", false).Add("port", std::uint16_t(65535)).Add("error", -1);
    j.Add("length", 18446744073709551615ull);
    EXPECT_TRUE(j.Has("port"));
    EXPECT_FALSE(j.Has("local_port"));
    EXPECT_EQ(j.Line(),
              "{\"address\":\"a\",\"ok\":false,\"port\":65535,\"error\":-1,"
              "\"length\":18446744073709551615}\n");
    EXPECT_EQ(TJsonObject().Line(), "{}\n");
}

// The numbers the lines write: a rate as people read one, decimals rounded to the nearest, and
// nothing below zero or that is not a number.
struct TRateCase {
    double Value;
    const char* Rate;
    const char* TwoDecimals;
};

void PrintTo(const TRateCase& c, std::ostream* os) { *os << c.Value; }

class NumberTexts : public ::testing::TestWithParam<TRateCase> {};

TEST_P(NumberTexts, AreAsPeopleReadThem) {
    TFixedText rate, decimals;
    rate.Rate(GetParam().Value);
    decimals.Decimal(GetParam().Value, 2);
    EXPECT_EQ(rate.View(), GetParam().Rate);
    EXPECT_EQ(decimals.View(), GetParam().TwoDecimals);
    std::string text;
    AppendRate(text, GetParam().Value);
    EXPECT_EQ(text, GetParam().Rate);  // the same into a string
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NumberTexts,
    ::testing::Values(TRateCase{0, "0", "0.00"}, TRateCase{-3, "0", "0.00"},
                      TRateCase{std::nan(""), "0", "0.00"}, TRateCase{0.001, "0.0010", "0.00"},
                      TRateCase{0.91, "0.9100", "0.91"}, TRateCase{12.5, "12.50", "12.50"},
                      TRateCase{99.999, "100.00", "100.00"}, TRateCase{100, "100", "100.00"},
                      TRateCase{999.5, "1,000", "999.50"},
                      TRateCase{219780.4, "219,780", "219780.40"},
                      TRateCase{1234567, "1,234,567", "1234567.00"},
                      TRateCase{1e15, "1,000,000,000,000,000", "1000000000000000.00"}),
    vesk::support::TValueName());

// Bits a second to three figures in the unit iperf3's users read them in.
struct TBitsCase {
    double Bits;
    const char* Text;
};

void PrintTo(const TBitsCase& c, std::ostream* os) { *os << c.Bits; }

class BitsText : public ::testing::TestWithParam<TBitsCase> {};

TEST_P(BitsText, HasThreeFiguresAndItsUnit) {
    TFixedText text;
    AppendBits(text, GetParam().Bits);
    EXPECT_EQ(text.View(), GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BitsText,
    ::testing::Values(TBitsCase{0, "0 bit/s"}, TBitsCase{-1, "0 bit/s"},
                      TBitsCase{std::nan(""), "0 bit/s"}, TBitsCase{999, "999 bit/s"},
                      TBitsCase{999.6, "1.00 Kbit/s"}, TBitsCase{25'600'000, "25.6 Mbit/s"},
                      TBitsCase{78'400'000, "78.4 Mbit/s"}, TBitsCase{99'960'000, "100 Mbit/s"},
                      TBitsCase{1'254'000'000, "1.25 Gbit/s"}, TBitsCase{3.2e15, "3200 Tbit/s"}),
    vesk::support::TValueName());

// The one JSON writer writes the same into a fixed buffer as into a string, a count the system
// does not keep as null and a shortened text with its mark; a fixed buffer cuts what does not
// fit, and no more.
TEST(JsonWriter, WritesTheSameIntoAFixedBufferAsIntoAString) {
    const auto write = [](auto& text) {
        TJsonWriter fields(text);
        fields.Text("kind", "totals").Number("sent", -5).Unsigned("big", 18446744073709551615ull);
        fields.Count("dropped", -1).Count("kept", 3).Bool("ok", false).Decimal("rate", 2.0 / 3, 3);
        fields.Shortened("address", "ab\"c", true).Shortened("name", "x", false);
        fields.Open("raw");
        text.append("null", 4);
        fields.End();
    };
    std::string text;
    TFixedText fixed;
    write(text);
    write(fixed);
    EXPECT_EQ(text,
              "{\"kind\":\"totals\",\"sent\":-5,\"big\":18446744073709551615,\"dropped\":null,"
              "\"kept\":3,\"ok\":false,\"rate\":0.667,\"address\":\"ab\\\"c\u2026\",\"name\":\"x\","
              "\"raw\":null}\n");
    EXPECT_EQ(fixed.View(), text);
    TFixedTextOf<8> small;
    TJsonWriter(small).Text("kind", "totals").End();
    EXPECT_EQ(small.View(), "{\"kind\":");
}

}  // namespace
}  // namespace vesk::cli
