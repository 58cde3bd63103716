#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>

#include "display/ErrorText.h"
#include "display/LastResort.h"
#include "sending/Failures.h"
#include "texts/Utf.h"
#include "TestNames.h"

namespace vesk {
namespace {

struct TTextCase {
    // Message is UTF-8 and Shown is UTF-16, so each case checks the conversion too.
    std::string Message;
    std::u16string Shown;
};
// GoogleTest finds this by argument-dependent lookup. PrintToString quotes and escapes the
// message, so a trailing CR LF is readable in a failure.
void PrintTo(const TTextCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.Message); }

class FullStopRule : public ::testing::TestWithParam<TTextCase> {};

// Only the last character counts. Those up to U+002E, such as the line feed, space, "!", ")", ","
// and "-", get no full stop; "/" (U+002F), "?", ":" and the ideographic full stop lie above it and
// do. An empty message stays empty.
TEST_P(FullStopRule, AppendsOnlyAfterACharacterAboveTheFullStop) {
    EXPECT_EQ(ErrorDisplayText(Exception(GetParam().Message)), GetParam().Shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FullStopRule,
    ::testing::Values(TTextCase{"Host not found", u"Host not found."},
                      TTextCase{"error 42", u"error 42."}, TTextCase{"done.", u"done."},
                      TTextCase{"(see log)", u"(see log)"}, TTextCase{"stop!", u"stop!"},
                      TTextCase{"a,", u"a,"}, TTextCase{"a-", u"a-"}, TTextCase{"a ", u"a "},
                      TTextCase{"a\r\n", u"a\r\n"}, TTextCase{"why?", u"why?."},
                      TTextCase{"key:", u"key:."}, TTextCase{"a/", u"a/."},
                      TTextCase{"終わり。", u"終わり。."}, TTextCase{"", u""},
                      TTextCase{"line one\r\nline two", u"line one\r\nline two."},
                      TTextCase{"Socket Error # 11002\r\n", u"Socket Error # 11002\r\n"},
                      TTextCase{"smile \xF0\x9F\x98\x80", u"smile \U0001F600."}),
    vesk::support::TValueName());

// Three failures, each raised with the one before it nested inside.
struct TNestedCase {
    std::string Deepest, Middle, Outer;
    std::u16string Shown;
};

void PrintTo(const TNestedCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.Deepest) << " in " << ::testing::PrintToString(c.Middle)
        << " in " << ::testing::PrintToString(c.Outer);
}

class NestedFailure : public ::testing::TestWithParam<TNestedCase> {};

// Each throw_with_nested runs inside a handler, because it captures the exception being handled.
// With an empty innermost message the result falls back to the outermost one, not the middle: "",
// "middle", "outer" gives "outer.".
TEST_P(NestedFailure, ShowsTheInnermostMessageUnlessItIsEmpty) {
    try {
        try {
            try {
                throw Exception(GetParam().Deepest);
            } catch (...) {
                std::throw_with_nested(Exception(GetParam().Middle));
            }
        } catch (...) {
            std::throw_with_nested(Exception(GetParam().Outer));
        }
    } catch (const std::exception& e) {
        EXPECT_EQ(ErrorDisplayText(e), GetParam().Shown);
    }
}

INSTANTIATE_TEST_SUITE_P(Chains, NestedFailure,
                         ::testing::Values(TNestedCase{"deepest", "middle", "outer", u"deepest."},
                                           TNestedCase{"", "middle", "outer", u"outer."},
                                           TNestedCase{"deepest", "", "", u"deepest."},
                                           TNestedCase{"", "", "", u""}),
                         vesk::support::TValueName());

// An abort gives nullopt, meaning show nothing, which is distinct from the empty text of an
// ordinary exception without a message.
TEST(ErrorDisplayText, SilentAbortShowsNothing) {
    EXPECT_EQ(ErrorDisplayText(EAbort("quiet")), std::nullopt);
    EXPECT_EQ(ErrorDisplayText(std::make_exception_ptr(EAbort(""))), std::nullopt);
    EXPECT_EQ(ErrorDisplayText(std::make_exception_ptr(std::runtime_error("plain"))), u"plain.");
    // A thrown int is no std::exception and has no message to read, so a constant text is used.
    EXPECT_EQ(ErrorDisplayText(std::make_exception_ptr(42)), u"Unknown failure.");
}

struct TLastResortCase {
    std::string Message;
    std::string Ending;  // what follows the line break
};
void PrintTo(const TLastResortCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.Message);
}

// The instantiated suite is named Messages/LastResort, which keeps it apart from the plain TEST
// cases under LastResort.
class LastResort : public ::testing::TestWithParam<TLastResortCase> {};

TEST(LastResort, NamesTheKindAndTheModuleItWasRaisedIn) {
    const std::string text =
        Utf16ToUtf8(LastResortText(std::make_exception_ptr(EIdSocketError(10091))));
    // rfind with position 0 is a prefix test. The module is this test program, so renaming the
    // executable changes the expected text.
    EXPECT_EQ(text.rfind("EIdSocketError がモジュール display_tests", 0), 0u) << text;
}

TEST_P(LastResort, GivesTheOffsetAndOnlyAFullStopKeepsTheDotAway) {
    const std::string custom =
        Utf16ToUtf8(LastResortText(std::make_exception_ptr(Exception(GetParam().Message))));
    const auto at = custom.find("で発生しました。\r\n");
    // Stops here when the words are missing, since substr with npos would throw.
    ASSERT_NE(at, std::string::npos) << custom;
    // Here ")" does get a full stop, unlike in ErrorDisplayText.
    EXPECT_EQ(custom.substr(at + std::string("で発生しました。\r\n").size()), GetParam().Ending);
    // eight hexadecimal digits before the closing words
    EXPECT_EQ(custom.substr(at - 10, 1), " ");
    // The cast is needed because isxdigit is undefined for negative char values.
    for (char c : custom.substr(at - 9, 8))
        EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c))) << custom;
}

INSTANTIATE_TEST_SUITE_P(Messages, LastResort,
                         ::testing::Values(TLastResortCase{"broken", "broken."},
                                           TLastResortCase{"done.", "done."},
                                           TLastResortCase{"why?", "why?."},
                                           TLastResortCase{"a)", "a)."}, TLastResortCase{"", ""}),
                         vesk::support::TValueName());

TEST(LastResort, ForeignFailureGivesItsTypeName) {
    const std::string text =
        Utf16ToUtf8(LastResortText(std::make_exception_ptr(std::runtime_error("plain"))));
    // The type name is the readable C++ one, not the mangled name.
    EXPECT_EQ(text.rfind("std::runtime_error がモジュール ", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 6), "plain.");
}

}  // namespace
}  // namespace vesk
