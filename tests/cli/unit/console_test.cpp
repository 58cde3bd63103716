// The console: the pace's sleep on a refusing system, and the reports over time by a clock of
// the test's own.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "console/Clock.h"
#include "console/linux/Sleep.h"
#include "console/Output.h"
#include "console/Progress.h"
#include "UnitHelpers.h"
#include "TestNames.h"

namespace vesk::cli {
namespace {

using std::chrono::microseconds;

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

// Lines written many at once go in pieces a pipe takes whole: each piece whole lines, or a
// line longer than a pipe takes in pieces of its own; a line counted as owed is taken off the
// count once all of it is out. Standard output is a packet socket here, which keeps each
// write's bounds.
struct TSplitCase {
    const char* Name;
    std::vector<std::size_t> Lines;  // each line's length, its break included
    bool Counted;
};
void PrintTo(const TSplitCase& row, std::ostream* os) { *os << row.Name; }

class LinesOut : public ::testing::TestWithParam<TSplitCase> {};

TEST_P(LinesOut, GoInPiecesAPipeTakesWhole) {
    std::string lines;
    for (const std::size_t length : GetParam().Lines)
        lines += std::string(length - 1, char('a' + lines.size() % 26)) + "\n";
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair), 0);
    const int size = 1 << 20;
    ::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    std::fflush(stdout);
    const int saved = ::dup(1);
    ::dup2(pair[0], 1);
    std::atomic<long long> owed{static_cast<long long>(GetParam().Lines.size())};
    if (GetParam().Counted)
        SayCountedLines(stdout, lines, &owed);
    else
        SayLines(stdout, lines);
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    ::close(pair[0]);
    // a piece begins and ends where lines do, but inside a line longer than a pipe takes whole
    const auto cutsAShortLine = [&](std::size_t at) {
        if (at == 0 || at == lines.size() || lines[at - 1] == '\n') return false;
        const std::size_t begin = lines.rfind('\n', at - 1) + 1;  // npos + 1 is 0
        return lines.find('\n', at) + 1 - begin <= PipeAtomicWrite;
    };
    std::string joined;
    std::vector<char> piece(1 << 17);
    for (ssize_t n; (n = ::recv(pair[1], piece.data(), piece.size(), 0)) > 0;) {
        EXPECT_LE(std::size_t(n), PipeAtomicWrite);
        EXPECT_FALSE(cutsAShortLine(joined.size())) << "a piece begins at " << joined.size();
        joined.append(piece.data(), std::size_t(n));
        EXPECT_FALSE(cutsAShortLine(joined.size())) << "a piece ends at " << joined.size();
    }
    ::close(pair[1]);
    EXPECT_EQ(joined, lines);
    EXPECT_EQ(owed, GetParam().Counted ? 0 : static_cast<long long>(GetParam().Lines.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinesOut,
    ::testing::Values(TSplitCase{"few", {33, 33, 33}, true},
                      TSplitCase{"many_short", std::vector<std::size_t>(400, 33), true},
                      TSplitCase{"many_short_uncounted", std::vector<std::size_t>(400, 33), false},
                      TSplitCase{"one_fills_a_pipe", {4096, 33, 4096}, true},
                      TSplitCase{"one_longer_than_a_pipe", {33, 10000, 33}, true},
                      TSplitCase{"longer_uncounted", {33, 10000, 33}, false}),
    [](const auto& row) { return std::string(row.param.Name); });

// Each interval's object names its start in UTC by the clock it is given; a listener's axis
// begins at its first datagram, and nothing is reported before it.
TEST(Intervals, NameTheirStartInUtcFromWhereTheirAxisBegins) {
    TFakeClock clock;
    TIntervals intervals("vesk listen", TIntervals::TKind::Listening, 1, true, clock, false);
    std::string objects;
    const std::string lines = Written(stderr, [&] {
        objects = Written(stdout, [&] {
            clock.Advance(microseconds(3'000'000));  // waiting for the first datagram
            if (intervals.On()) intervals.Check(0, 0);
            intervals.Start();
            clock.Advance(microseconds(1'500'000));
            intervals.Check(7, 0);
            clock.Advance(microseconds(250'000));
            intervals.Finish(9, 1);
        });
    });
    EXPECT_EQ(objects,
              "{\"kind\":\"interval\",\"start\":0.000,\"end\":1.000,\"received\":7,\"dropped\":0,"
              "\"rate\":7.000,\"start_utc\":\"2026-12-18T09:00:03.000Z\"}\n"
              "{\"kind\":\"interval\",\"start\":1.000,\"end\":1.750,\"received\":2,\"dropped\":1,"
              "\"rate\":2.667,\"start_utc\":\"2026-12-18T09:00:04.000Z\"}\n");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << lines;
}

// Clock times in UTC as ISO 8601 writes them, made of arithmetic alone.
struct TUtcCase {
    long long Milliseconds;  // since 1970
    const char* Text;
};

void PrintTo(const TUtcCase& c, std::ostream* os) { *os << c.Text; }

class UtcText : public ::testing::TestWithParam<TUtcCase> {};

TEST_P(UtcText, IsIso8601ToTheMillisecond) {
    TFixedText text;
    AppendUtc(text, std::chrono::system_clock::time_point(
                        std::chrono::milliseconds(GetParam().Milliseconds)));
    EXPECT_EQ(text.View(), GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(Cases, UtcText,
                         ::testing::Values(TUtcCase{0, "1970-01-01T00:00:00.000Z"},
                                           TUtcCase{951'782'400'000, "2000-02-29T00:00:00.000Z"},
                                           TUtcCase{1'797'599'418'123, "2026-12-18T13:10:18.123Z"},
                                           TUtcCase{4'102'444'799'999, "2099-12-31T23:59:59.999Z"},
                                           TUtcCase{-1, "1969-12-31T23:59:59.999Z"}),
                         vesk::support::TValueName());

}  // namespace
}  // namespace vesk::cli
