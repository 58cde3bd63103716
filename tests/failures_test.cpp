/*
 * Checks the exception classes, the socket error table and the texts shown for failures.
 * RaiseSocketError picks a class by number, the class builds its message from SocketErrorMessage,
 * and ErrorDisplayText or LastResortText turns the caught exception into what the user reads. The
 * message tests pin exact wording, including the CR LF between number and text, because the later
 * steps look at how a message ends.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>

#include "ErrorText.h"
#include "LastResort.h"
#include "Failures.h"
#include "SocketLayer.h"
#include "Utf.h"

namespace vesk {
namespace {

// A number without a text keeps the line break and ends there, as 11002, 0 and 10067 show. The
// text for 10066 has no full stop of its own, unlike the other three.
TEST(SocketErrorMessage, NumberThenItsTextAfterALineBreak) {
    EXPECT_EQ(SocketErrorMessage(10061), "Socket Error # 10061\r\nConnection refused.");
    EXPECT_EQ(SocketErrorMessage(10022), "Socket Error # 10022\r\nInvalid argument.");
    EXPECT_EQ(SocketErrorMessage(11001), "Socket Error # 11001\r\nHost not found.");
    EXPECT_EQ(SocketErrorMessage(10066), "Socket Error # 10066\r\nDirectory not empty");
    EXPECT_EQ(SocketErrorMessage(11002), "Socket Error # 11002\r\n");
    EXPECT_EQ(SocketErrorMessage(0), "Socket Error # 0\r\n");
    EXPECT_EQ(SocketErrorMessage(10067), "Socket Error # 10067\r\n");
}

// The numbers from 10035 to 10066 have no gaps. The second list takes the neighbours just outside
// the ranges, such as 10034 and 10067, where the lookup must give an empty text.
TEST(SocketErrorMessage, EveryNumberInTheTableHasText) {
    for (int n : {10004, 10009, 10013, 10014, 10022, 10024})
        EXPECT_FALSE(SocketErrorText(n).empty()) << n;
    for (int n = 10035; n <= 10066; ++n) EXPECT_FALSE(SocketErrorText(n).empty()) << n;
    for (int n : {10000, 10001, 10005, 10034, 10067, 11000, 11002, 11003, 11004})
        EXPECT_TRUE(SocketErrorText(n).empty()) << n;
}

TEST(RaiseSocketError, NotASocketIsItsOwnKindOfSocketError) {
    try {
        RaiseSocketError(10038);
        // Reached only when nothing was thrown.
        FAIL();
    } catch (const EIdNotASocket& e) {
        EXPECT_EQ(e.Message(), "Socket Error # 10038\r\nSocket operation on non-socket.");
        EXPECT_EQ(e.LastError(), 10038);
    }
    // EXPECT_THROW also accepts a derived class, so this alone would pass for EIdNotASocket. The
    // block after it rules that out.
    EXPECT_THROW(RaiseSocketError(10061), EIdSocketError);
    try {
        RaiseSocketError(10061);
    } catch (const EIdNotASocket&) {
        // The derived class must be caught first; after the base handler this one could never run.
        FAIL() << "10061 is not 10038";
    } catch (const EIdSocketError& e) {
        EXPECT_EQ(e.LastError(), 10061);
    }
}

// The derived class comes first here, while is_base_of_v takes the base first. A broken relation
// stops the build instead of failing a test.
template <typename Kind, typename Base>
void ExpectDerives() {
    static_assert(std::is_base_of_v<Base, Kind>);
}

TEST(FailureKinds, FormTheTreeWithTheirMessages) {
    ExpectDerives<EOSError, Exception>();
    ExpectDerives<EIdException, Exception>();
    ExpectDerives<EIdSocketError, EIdException>();
    ExpectDerives<EIdNotASocket, EIdSocketError>();
    ExpectDerives<EIdWinsockStubError, EIdException>();
    ExpectDerives<EIdSocketHandleError, EIdException>();
    ExpectDerives<EIdCouldNotBindSocket, EIdSocketHandleError>();
    ExpectDerives<EIdPackageSizeTooBig, EIdSocketHandleError>();
    ExpectDerives<EIdNotAllBytesSent, EIdSocketHandleError>();
    // Socket errors and socket handle errors are separate branches under EIdException, so a
    // handler for one does not catch the other.
    static_assert(!std::is_base_of_v<EIdSocketError, EIdSocketHandleError>);

    EXPECT_EQ(EIdCouldNotBindSocket().Message(),
              "Could not bind socket. Address and port are already in use.");
    EXPECT_EQ(EIdPackageSizeTooBig().Message(), "Package Size Too Big.");
    EXPECT_EQ(EIdNotAllBytesSent().Message(), "Not all bytes sent.");
    // The function name and the reason are both put into the sentence, and the reason brings its
    // own full stop.
    EXPECT_EQ(EIdWinsockStubError("getaddrinfo", "An invalid argument was supplied.").Message(),
              "Error on call to Winsock2 library function getaddrinfo: An invalid argument was "
              "supplied.");
    // ClassName gives the name of the concrete class, compared as a C string.
    EXPECT_STREQ(EIdNotAllBytesSent().ClassName(), "EIdNotAllBytesSent");
    EXPECT_STREQ(EIdNotASocket(10038).ClassName(), "EIdNotASocket");
    EXPECT_STREQ(Exception("x").ClassName(), "Exception");
}

TEST(FailureKinds, SystemErrorCarriesCodeAndSystemText) {
    // Code 0 means there is no system error to describe, so the message is a constant without a
    // number.
    EXPECT_EQ(EOSError(0).Message(), "OS 機能呼び出しの失敗");
    const EOSError e(EIO);
    EXPECT_EQ(e.ErrorCode(), EIO);
    // The system's part is taken from SysErrorMessage, because its wording depends on the platform
    // and the expected text must not.
    EXPECT_EQ(e.Message(),
              "システムエラー。コード：" + std::to_string(EIO) + ".\r\n" + SysErrorMessage(EIO));
    EXPECT_FALSE(SysErrorMessage(EIO).empty());
}

struct TTextCase {
    // UTF-8 going in, UTF-16 expected out.
    std::string Message;
    std::u16string Shown;
};
// Prints the escaped message as the parameter's value, so control characters show in the test
// output.
void PrintTo(const TTextCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.Message); }

class FullStopRule : public ::testing::TestWithParam<TTextCase> {};

// The full stop is U+002E, and the last character is compared with it. "a/" ends in U+002F and
// becomes "a/.", while "a-" ends in U+002D and stays. A message ending in a line break stays too,
// which is why "Socket Error # 11002" gains nothing after its CR LF.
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
                      TTextCase{"smile \xF0\x9F\x98\x80", u"smile \U0001F600."}));

// Three failures, each raised with the one before it nested inside.
struct TNestedCase {
    // Deepest is thrown first and ends up innermost; Outer is the one the handler catches.
    std::string Deepest, Middle, Outer;
    std::u16string Shown;
};

// Lists the messages from the inside out, the order in which they are thrown.
void PrintTo(const TNestedCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.Deepest) << " in " << ::testing::PrintToString(c.Middle)
        << " in " << ::testing::PrintToString(c.Outer);
}

class NestedFailure : public ::testing::TestWithParam<TNestedCase> {};

// The caught object is the outer exception and also carries the nested one, so ErrorDisplayText
// can walk inward from a plain std::exception reference. When the walk ends at an empty message,
// the outer text is used and the middle one is passed over.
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
                                           TNestedCase{"", "", "", u""}));

// nullopt tells the caller to show no box at all. It depends on the type alone: an abort is silent
// with a message and without one. The exception_ptr overload follows the same rules and also takes
// types outside std::exception.
TEST(ErrorDisplayText, SilentAbortShowsNothing) {
    EXPECT_EQ(ErrorDisplayText(EAbort("quiet")), std::nullopt);
    EXPECT_EQ(ErrorDisplayText(std::make_exception_ptr(EAbort(""))), std::nullopt);
    EXPECT_EQ(ErrorDisplayText(std::make_exception_ptr(std::runtime_error("plain"))), u"plain.");
    EXPECT_EQ(ErrorDisplayText(std::make_exception_ptr(42)), u"Unknown failure.");
}

struct TLastResortCase {
    std::string Message;
    // Empty when the message is empty, so no lone full stop appears.
    std::string Ending;  // what follows the line break
};
void PrintTo(const TLastResortCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.Message);
}

// Used by the TEST_P cases only; the plain tests under the same name need no parameter.
class LastResort : public ::testing::TestWithParam<TLastResortCase> {};

TEST(LastResort, NamesTheKindAndTheModuleItWasRaisedIn) {
    const std::string text =
        Utf16ToUtf8(LastResortText(std::make_exception_ptr(EIdSocketError(10091))));
    // The text opens with the class name and then the module, here this test executable. The
    // prefix test leaves what follows the name open.
    EXPECT_EQ(text.rfind("EIdSocketError がモジュール core_tests", 0), 0u) << text;
}

// Works on UTF-8 bytes: the ASCII offset is found by stepping back from the closing words. The
// space lies 10 bytes before them, the digits fill the 8 bytes from 9 before, and one byte remains
// between digits and words.
TEST_P(LastResort, GivesTheOffsetAndOnlyAFullStopKeepsTheDotAway) {
    const std::string custom =
        Utf16ToUtf8(LastResortText(std::make_exception_ptr(Exception(GetParam().Message))));
    const auto at = custom.find("で発生しました。\r\n");
    // The offsets below are counted from this position, so the test can't go on without it.
    ASSERT_NE(at, std::string::npos) << custom;
    // Unlike the display text, every ending here but a full stop gets one: "a)" becomes "a).".
    EXPECT_EQ(custom.substr(at + std::string("で発生しました。\r\n").size()), GetParam().Ending);
    // eight hexadecimal digits before the closing words
    EXPECT_EQ(custom.substr(at - 10, 1), " ");
    // isxdigit takes only unsigned char values or EOF, hence the cast.
    for (char c : custom.substr(at - 9, 8))
        EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c))) << custom;
}

INSTANTIATE_TEST_SUITE_P(Messages, LastResort,
                         ::testing::Values(TLastResortCase{"broken", "broken."},
                                           TLastResortCase{"done.", "done."},
                                           TLastResortCase{"why?", "why?."},
                                           TLastResortCase{"a)", "a)."}, TLastResortCase{"", ""}));

// An exception from outside this program's own hierarchy is named by its C++ type with the
// namespace. The last six bytes are its message with the added full stop.
TEST(LastResort, ForeignFailureGivesItsTypeName) {
    const std::string text =
        Utf16ToUtf8(LastResortText(std::make_exception_ptr(std::runtime_error("plain"))));
    EXPECT_EQ(text.rfind("std::runtime_error がモジュール ", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 6), "plain.");
}

}  // namespace
}  // namespace vesk
