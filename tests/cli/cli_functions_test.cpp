// The command line's own rules, called directly: what a user's text becomes on a terminal, the
// box's text on one line, a received datagram's line, the words as the parser takes them, the
// numbers options give, and the lines of standard input.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Arguments.h"
#include "StandardInput.h"
#include "Clock.h"
#include "Pacer.h"
#include "Progress.h"
#include "linux/Sleep.h"
#include "Shapes.h"

namespace vesk::cli {
namespace {

struct TTextCase {
    std::u16string Given, Shown;
};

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
        TTextCase{u"\U0001F600 \xD800x", u"\U0001F600 \xD800x"}));

TEST(OneLineText, EachLineBreakIsOneSpaceAndNoneIsLeftAtTheEnd) {
    EXPECT_EQ(OneLine(u"Socket Error # 10057\r\nSocket is not connected."),
              u"Socket Error # 10057 Socket is not connected.");
    EXPECT_EQ(OneLine(u"a\n\nb\rc\r\n"), u"a  b c");
    EXPECT_EQ(OneLine(u""), u"");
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
                      true}));

// A JSON object's text as JSON escapes it: the quote, the backslash and every control character
// escaped, other characters as they are, and bytes that are no UTF-8 as U+FFFD.
struct TJsonTextCase {
    std::string Given, Written;
};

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
                          "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}));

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

// vesk's options as the stand-in words' lookup sees them: --host takes a value, --json none
std::optional<bool> TakesValue(std::string_view command, std::string_view name) {
    if (name == "--help" || name == "-h") return false;
    if (command.empty()) return std::nullopt;
    if (name == "--host") return true;
    if (name == "--json") return false;
    return std::nullopt;
}
bool IsCommand(std::string_view word) { return word == "send" || word == "digest"; }

TEST(ParserWordsOf, HandTheParserNoValueOfTheUsersButStandInsAndGiveEachBack) {
    const std::vector<std::string> given{"send",   "--host=[h]", "[abc]", "--json", "--",
                                         "--host", "[x,y]",      "",      "digest"};
    const TParserWords words(given, TakesValue, IsCommand);
    ASSERT_FALSE(words.Fault());
    std::vector<std::string> seen(words.LastFirst().rbegin(), words.LastFirst().rend());
    // the options first, --host=V as two words, then the addresses after one "--"
    ASSERT_EQ(seen.size(), 10u);
    EXPECT_EQ(seen[0], "send");
    EXPECT_EQ(seen[1], "--host");
    EXPECT_EQ(seen[3], "--json");
    EXPECT_EQ(seen[4], "--");
    for (const std::size_t value : {2u, 5u, 6u, 7u, 8u, 9u}) {
        EXPECT_EQ(seen[value].find_first_of("[],-"), std::string::npos) << seen[value];
        EXPECT_EQ(seen[value].find("digest"), std::string::npos);
    }
    words.Restore(seen);
    EXPECT_EQ(seen, (std::vector<std::string>{"send", "--host", "[h]", "--json", "--", "[abc]",
                                              "--host", "[x,y]", "", "digest"}));
    std::string other = "127.0.0.1";  // a default, never a stand-in
    words.Restore(other);
    EXPECT_EQ(other, "127.0.0.1");
}

TEST(ParserWordsOf, AMessageNamesTheWordsInTheOrderGiven) {
    const TParserWords words({"send", "--", "--count", "3"}, TakesValue, IsCommand);
    const std::vector<std::string>& lastFirst = words.LastFirst();
    // the parser lists what it did not expect as it popped it: last first
    ASSERT_EQ(lastFirst.size(), 4u);  // 3, --count, "--", send
    const std::string message = "not expected: " + lastFirst[0] + " " + lastFirst[1];
    EXPECT_EQ(words.Restored(message), "not expected: --count 3");
}

struct TWordsFault {
    std::vector<std::string> Given;
    TParserWords::TFault::TKind Kind;
    std::string Command, Word;
};

class ParserWordsRefuse : public ::testing::TestWithParam<TWordsFault> {};

TEST_P(ParserWordsRefuse, AnOptionTheCommandLacksOrAValueForAFlag) {
    const TParserWords words(GetParam().Given, TakesValue, IsCommand);
    ASSERT_TRUE(words.Fault());
    EXPECT_EQ(words.Fault()->Kind, GetParam().Kind);
    EXPECT_EQ(words.Fault()->Command, GetParam().Command);
    EXPECT_EQ(words.Fault()->Word, GetParam().Word);
}

using TFaultKind = TParserWords::TFault::TKind;
INSTANTIATE_TEST_SUITE_P(
    Cases, ParserWordsRefuse,
    ::testing::Values(
        TWordsFault{{"send", "-x"}, TFaultKind::UnknownOption, "send", "-x"},
        TWordsFault{{"--host", "a"}, TFaultKind::UnknownOption, "", "--host"},
        TWordsFault{{"send", "--json=no"}, TFaultKind::ValueOfFlag, "send", "--json"},
        TWordsFault{{"send", "a", "--bogus=1"}, TFaultKind::UnknownOption, "send", "--bogus=1"}));

struct TNumberCase {
    std::string Text;
    double Min, Max;
    TNumberFault Fault;
};

void PrintTo(const TNumberCase& c, std::ostream* os) { *os << '"' << c.Text << '"'; }

class OptionNumber : public ::testing::TestWithParam<TNumberCase> {};

TEST_P(OptionNumber, IsAWholeFiniteNumberInItsRange) {
    double value = 0;
    EXPECT_EQ(ReadNumber(GetParam().Text, GetParam().Min, GetParam().Max, value), GetParam().Fault);
}

INSTANTIATE_TEST_SUITE_P(Cases, OptionNumber,
                         ::testing::Values(TNumberCase{"0.5", 0, 1, TNumberFault::None},
                                           TNumberCase{"1e3", 0, 1e7, TNumberFault::None},
                                           TNumberCase{"fast", 0, 1e7, TNumberFault::NotANumber},
                                           TNumberCase{"", 0, 1e7, TNumberFault::NotANumber},
                                           TNumberCase{"12ab", 0, 1e7, TNumberFault::NotANumber},
                                           TNumberCase{"nan", 0, 1e7, TNumberFault::NotANumber},
                                           TNumberCase{"inf", 0, 1e7, TNumberFault::OutOfRange},
                                           TNumberCase{"20000000", 0, 1e7,
                                                       TNumberFault::OutOfRange},
                                           TNumberCase{"-1", 0, 1e6, TNumberFault::OutOfRange},
                                           TNumberCase{"1e999", 0, 1e7, TNumberFault::OutOfRange}));

TEST(OptionNumber, AWholeNumberOutsideItsTypeIsOutOfRange) {
    long long value = 0;
    EXPECT_EQ(ReadNumber<long long>("0", 1, 1'000'000'000'000LL, value), TNumberFault::OutOfRange);
    EXPECT_EQ(ReadNumber<long long>("99999999999999999999", 0,
                                    std::numeric_limits<long long>::max(), value),
              TNumberFault::OutOfRange);
    EXPECT_EQ(ReadNumber<long long>("1.5", 0, 10, value), TNumberFault::NotWhole);
    int port = 0;
    EXPECT_EQ(ReadNumber<int>("70000", 0, 65535, port), TNumberFault::OutOfRange);
    EXPECT_EQ(ReadNumber<int>("65535", 0, 65535, port), TNumberFault::None);
    EXPECT_EQ(port, 65535);
}

struct TWholeCase {
    std::string Text;
    TNumberFault Fault;
    long long Value;  // where the fault is None
};

void PrintTo(const TWholeCase& c, std::ostream* os) { *os << '"' << c.Text << '"'; }

class WholeNumber : public ::testing::TestWithParam<TWholeCase> {};

TEST_P(WholeNumber, IsReadExactlyWithAnExponentAndComesOutWhole) {
    long long value = -7;
    const auto min = std::numeric_limits<long long>::min();
    const auto max = std::numeric_limits<long long>::max();
    EXPECT_EQ(ReadNumber<long long>(GetParam().Text, min, max, value), GetParam().Fault);
    EXPECT_EQ(value, GetParam().Fault == TNumberFault::None ? GetParam().Value : -7);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WholeNumber,
    ::testing::Values(
        TWholeCase{"1e9", TNumberFault::None, 1'000'000'000},
        TWholeCase{"2.5e3", TNumberFault::None, 2500}, TWholeCase{"1E+2", TNumberFault::None, 100},
        TWholeCase{"1200e-2", TNumberFault::None, 12},
        TWholeCase{"0e999999999999", TNumberFault::None, 0},
        TWholeCase{"-0.0", TNumberFault::None, 0}, TWholeCase{"007", TNumberFault::None, 7},
        TWholeCase{".5e1", TNumberFault::None, 5},
        TWholeCase{"9007199254740993", TNumberFault::None, 9007199254740993LL},
        TWholeCase{"9223372036854775807", TNumberFault::None,
                   std::numeric_limits<long long>::max()},
        TWholeCase{"-9223372036854775808", TNumberFault::None,
                   std::numeric_limits<long long>::min()},
        TWholeCase{"9223372036854775808", TNumberFault::OutOfRange, 0},
        TWholeCase{"1e19", TNumberFault::OutOfRange, 0},
        TWholeCase{"1e999999999999", TNumberFault::OutOfRange, 0},
        TWholeCase{"1.5", TNumberFault::NotWhole, 0}, TWholeCase{"1e-1", TNumberFault::NotWhole, 0},
        TWholeCase{"1e", TNumberFault::NotANumber, 0},
        TWholeCase{"+1", TNumberFault::NotANumber, 0},
        TWholeCase{" 1", TNumberFault::NotANumber, 0}, TWholeCase{".", TNumberFault::NotANumber, 0},
        TWholeCase{"-", TNumberFault::NotANumber, 0},
        TWholeCase{"inf", TNumberFault::NotANumber, 0},
        TWholeCase{"0x10", TNumberFault::NotANumber, 0},
        TWholeCase{"", TNumberFault::NotANumber, 0}));

// A system that refuses the pace's sleep (with an error other than an interrupt): the pause
// still ends at its time, spun, and the refused call is not made again and again.
int refusedSleeps = 0;
int RefusingSleep(clockid_t, int, const timespec*, timespec*) {
    // the thousandth call gives in, so that a pause that asks for ever ends and is counted
    return ++refusedSleeps < 1000 ? EINVAL : 0;
}
int interruptedSleeps = 0;
int InterruptedSleep(clockid_t clock, int flags, const timespec* at, timespec* left) {
    return ++interruptedSleeps <= 3 ? EINTR : ::clock_nanosleep(clock, flags, at, left);
}

TEST(PaceSleep, ARefusedSleepIsSpunAndAnInterruptedOneSleptAgain) {
    const auto system = platform::Nanosleep;
    const auto until = TClock::now() + std::chrono::milliseconds(2);
    platform::Nanosleep = RefusingSleep;
    platform::SleepUntil(until);
    EXPECT_GE(TClock::now(), until);
    EXPECT_EQ(refusedSleeps, 1);
    platform::Nanosleep = InterruptedSleep;
    const auto later = TClock::now() + std::chrono::milliseconds(2);
    platform::SleepUntil(later);
    EXPECT_GE(TClock::now(), later);
    EXPECT_EQ(interruptedSleeps, 4);
    platform::Nanosleep = system;
}

// A clock of the test's own: a pause moves it to the time asked for, late by what the test
// sets, and says where it ended.
class TFakeClock final : public TPaceClock {
public:
    TClock::time_point Now() override { return fNow; }
    void SleepUntil(TClock::time_point when) override {
        fNow = when + Overshoot;
        Pauses.push_back(Ms(fNow));
    }
    void Advance(std::chrono::microseconds by) { fNow += by; }
    long long Ms(TClock::time_point t) const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(t - TClock::time_point{})
            .count();
    }
    double Seconds() const {
        return std::chrono::duration<double>(fNow - TClock::time_point{}).count();
    }
    std::vector<long long> Pauses;  // where each pause ended, in ms
    std::chrono::microseconds Overshoot{0};

private:
    TClock::time_point fNow{};
};

using std::chrono::microseconds;

// What a stream (standard error or output) was given while a step ran, read back.
template <typename TStep>
std::string Written(std::FILE* stream, TStep step) {
    std::fflush(stream);
    std::FILE* file = std::tmpfile();
    const int saved = ::dup(::fileno(stream));
    ::dup2(::fileno(file), ::fileno(stream));
    step();
    std::fflush(stream);
    ::dup2(saved, ::fileno(stream));
    ::close(saved);
    std::rewind(file);
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;) text += char(c);
    std::fclose(file);
    return text;
}

// The intervals follow the clock they are given: each one that has ended is reported, an
// empty one too, and the last runs to the end.
TEST(Intervals, FollowTheirClockFromTheStartToTheEnd) {
    TFakeClock clock;
    clock.Advance(microseconds(5'000'000));  // the run starts at no particular time
    TIntervals intervals("vesk load", TIntervals::TKind::Sending, 1, false, clock);
    EXPECT_DOUBLE_EQ(intervals.SecondsLeft(), 1);
    const std::string said = Written(stderr, [&] {
        clock.Advance(microseconds(2'500'000));
        intervals.Check(10, 1);
        clock.Advance(microseconds(250'000));
        intervals.Finish(15, 1);
    });
    EXPECT_EQ(said,
              "vesk load: 0.00-1.00 s: 10 sent, 1 failed (11.00 a second)\n"
              "vesk load: 1.00-2.00 s: 0 sent, 0 failed (0 a second)\n"
              "vesk load: 2.00-2.75 s: 5 sent, 0 failed (6.67 a second)\n")
        << said;
}
using std::chrono::milliseconds;

TEST(Pace, EachTurnWaitsForItsTime) {
    TFakeClock clock;
    TPacer pacer(100, clock);                  // a turn every 10 ms
    for (int i = 0; i < 4; ++i) pacer.Wait();  // the first goes at once
    EXPECT_EQ(clock.Pauses, (std::vector<long long>{10, 20, 30}));
}

// Pauses that wake late, and sends that take their time, do not slow the pace: the turns that
// fell behind go at once until the schedule is kept again.
TEST(Pace, WhatTheRunFallsBehindByIsCaughtUp) {
    TFakeClock clock;
    clock.Overshoot = microseconds(3000);  // each pause 3 ms late
    TPacer pacer(100, clock);
    for (int i = 0; i < 101; ++i) {
        pacer.Wait();
        clock.Advance(microseconds(2000));  // each send takes 2 ms
    }
    // the 101st turn is due at 1 s; a pacer that forgave lateness would be at 1.5 s
    EXPECT_NEAR(clock.Seconds(), 1.0, 0.02);
    clock.Pauses.clear();
    pacer.Wait();
    clock.Advance(milliseconds(40));  // a send that took 40 ms: the next four go at once
    for (int i = 0; i < 4; ++i) pacer.Wait();
    EXPECT_EQ(clock.Pauses.size(), 1u);
}

// Time spent waiting for the producer moves the turns after it; the run's own lateness before
// it is still caught up.
TEST(Pace, AProducersWaitIsForgiven) {
    TFakeClock clock;
    TPacer pacer(100, clock);
    pacer.Wait();
    pacer.Wait();  // 10 ms
    clock.Advance(milliseconds(35));
    pacer.Forgive(milliseconds(35));  // the producer's
    pacer.Wait();                     // at once, at 45 ms
    pacer.Wait();                     // then 10 ms later, not at once
    EXPECT_EQ(clock.Pauses, (std::vector<long long>{10, 55}));
    clock.Advance(milliseconds(30));  // 30 ms late, of which the producer's 10
    pacer.Forgive(milliseconds(10));
    pacer.Wait();  // 85 ms: due at 65 + 10 forgiven; 75 and 85 are behind, so go at once
    pacer.Wait();
    pacer.Wait();
    EXPECT_EQ(clock.Pauses, (std::vector<long long>{10, 55, 95}));
}

// By any moment t, at most rate * t + 1 turns have gone, whatever the pauses, sends and
// producer do.
TEST(Pace, NeverGoesAheadOfItsRate) {
    for (const double rate : {0.5, 7.0, 1000.0, 200000.0}) {
        TFakeClock clock;
        std::mt19937 random(7);
        TPacer pacer(rate, clock);
        for (int turn = 1; turn <= 2000; ++turn) {
            clock.Overshoot = microseconds(random() % 200);
            pacer.Wait();
            EXPECT_LE(turn, rate * clock.Seconds() + 1 + 1e-6)
                << rate << " a second, turn " << turn;
            const auto busy = microseconds(random() % 300);
            clock.Advance(busy);
            if (random() % 10 == 0) {
                clock.Advance(milliseconds(5));
                pacer.Forgive(milliseconds(5));
            }
        }
    }
}

TEST(Pace, NoRateNeverPauses) {
    TFakeClock clock;
    TPacer pacer(0, clock);
    for (int i = 0; i < 100; ++i) pacer.Wait();
    EXPECT_TRUE(clock.Pauses.empty());
}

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

}  // namespace
}  // namespace vesk::cli
