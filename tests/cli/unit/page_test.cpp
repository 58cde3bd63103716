// The page of a run: its series bounded whatever the run's length, and vesk report's reading
// of saved lines (the listener's and the senders', shards in one file, clock times).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "page/Page.h"
#include "page/Saved.h"
#include "page/Series.h"
#include "shapes/Figures.h"
#include "shapes/FixedText.h"
#include "shapes/Records.h"
#include "shapes/Shapes.h"
#include "shapes/Vocabulary.h"

namespace vesk::cli {
namespace {

// A run of any length keeps at most MostSlices slices, each pair merged as it grows, every
// row on the same slices, and loses nothing in the merging or the spreading.
TEST(SeriesSet, StaysBoundedAndKeepsEverything) {
    TSeriesSet series(2);
    double added = 0;
    for (int i = 0; i < 100'000; ++i) {
        series.Add(0, double(i) * 0.05, 3);  // 5,000 seconds of arrivals
        added += 3;
    }
    series.Spread(1, 10, 4000, 1000);
    const std::size_t late = series.AddRow();
    series.Add(late, 4999, 7);
    EXPECT_LE(series.Slices(), TSeriesSet::MostSlices);
    EXPECT_GT(series.Slices(), TSeriesSet::MostSlices / 2);
    EXPECT_DOUBLE_EQ(series.SliceSeconds(), 0.1 * 32);
    EXPECT_DOUBLE_EQ(series.Sum(0), added);
    EXPECT_NEAR(series.Sum(1), 1000, 1e-6);
    EXPECT_DOUBLE_EQ(series.Sum(late), 7);
    EXPECT_EQ(series.At(1, 0), 0);  // before the spread began
    EXPECT_GT(series.At(1, std::size_t(100 / series.SliceSeconds())), 0);
}

// Times far out or not numbers at all neither widen the axis without end nor land anywhere.
TEST(SeriesSet, ANumberThatIsNoTimeIsLeftOut) {
    TSeriesSet series;
    series.Add(0, std::numeric_limits<double>::quiet_NaN(), 5);
    series.Spread(0, 0, std::numeric_limits<double>::infinity(), 5);
    series.Add(0, -3, 2);  // before the axis: at its start
    EXPECT_EQ(series.Slices(), 1u);
    EXPECT_EQ(series.Sum(0), 2);
    series.Add(0, 1e300, 1);
    EXPECT_LE(series.Slices(), TSeriesSet::MostSlices);
    EXPECT_EQ(series.Sum(0), 3);
}

// The clock times vesk writes read back to what they were written from.
TEST(UtcSeconds, ReadsWhatVeskWrites) {
    for (const long long ms : {0LL, 951'782'400'123LL, 1'797'559'818'999LL, 9'214'646'399'999LL}) {
        std::string text;
        AppendUtc(text, std::chrono::system_clock::time_point(std::chrono::milliseconds(ms)));
        const auto seconds = UtcSeconds(text);
        ASSERT_TRUE(seconds) << text;
        EXPECT_NEAR(*seconds, double(ms) / 1000, 1e-6) << text;
    }
    for (const char* bad :
         {"", "2026-12-18T03:29:02.899", "2026-13-18T03:29:02.899Z", "2026-12-18 03:29:02.899Z",
          "2026-12-18T03:29:02,899Z", "2026-12-18T24:00:00.000Z", "+026-12-18T03:29:02.899Z",
          "9999-12-31T23:59:59.999Z", "1969-12-31T23:59:59.999Z", "2026-02-29T00:00:00.000Z",
          "2026-04-31T00:00:00.000Z"})
        EXPECT_FALSE(UtcSeconds(bad)) << bad;
}

// The lines each record's writer makes, as a run saves them.
const TUtc RunStart = TUtc(std::chrono::milliseconds(1'797'588'000'000));  // 2026-12-18T10:00Z

TUtc After(double seconds) {
    return RunStart + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

std::string RunLine(const char* command, double start, const char* host = nullptr) {
    std::string when;
    AppendUtc(when, After(start));
    std::vector<TFigure> facts{Figure(field::Command, command), Figure(field::StartUtc, when)};
    if (host) facts.push_back(Figure(field::MachineHost, host));
    std::string line = RunObjectLine(facts);
    line.pop_back();  // its line break
    return line;
}

template <class TRecord>
std::string Line(const TRecord& record) {
    std::string line;
    Write(line, record);
    return line;
}

std::string DatagramFrom(std::uint8_t host, std::uint16_t port) {
    const std::string digest(32, 'a');
    std::string line;
    DatagramLine(line, TSockAddrIn{{10, 0, 0, host}, port}, digest.data(), digest.size(), true);
    line.pop_back();
    return line;
}

TIntervalRecord Interval(bool sending, double start, double end, long long counted, long long other,
                         double origin) {
    TIntervalRecord r;
    r.Sending = sending;
    r.Start = start;
    r.End = end;
    r.Counted = counted;
    r.Other = other;
    r.Rate = counted / (end - start);
    r.StartUtc = After(origin + end);
    return r;
}

TMissingRecord Missing(long long first, long long last, const char* name,
                       std::optional<double> after, std::optional<double> before) {
    TMissingRecord r;
    r.FirstLine = first;
    r.LastLine = last;
    r.FirstAddress = r.LastAddress = TNamed{name};
    r.Count = std::uint64_t(last - first + 1);
    r.After = after;
    r.Before = before;
    return r;
}

TListenerTotalsRecord ListenerTotals(long long received, long long dropped, TVerdictCounts counts,
                                     std::optional<double> first = std::nullopt) {
    TListenerTotalsRecord t;
    t.Received = received;
    t.Dropped = dropped;
    t.Counts = counts;
    if (first) t.FirstUtc = After(*first);
    t.StartUtc = RunStart;
    return t;
}

TSenderTotalsRecord SenderTotals(long long sent, double seconds, double start) {
    TSenderTotalsRecord t;
    t.Sent = sent;
    t.Seconds = seconds;
    t.Rate = double(sent) / seconds;
    t.StartUtc = After(start);
    return t;
}

TVerdictCounts CountsOf(long long expected, long long distinct, long long sources) {
    TVerdictCounts c;
    c.Expected = expected;
    c.Distinct = distinct;
    c.Missing = expected - distinct;
    c.Sources = sources;
    return c;
}

// A listener's run with a list, and two senders' shards saved one after the other in one file.
const std::vector<std::string> ListenerLines = {
    RunLine("vesk listen --expect list.txt --json", 0, "service"),
    DatagramFrom(2, 4001),
    DatagramFrom(3, 4002),
    Line(Interval(false, 0, 1, 2, 0, 0)),
    Line(Interval(false, 1, 2, 0, 3, 0)),
    Line(Missing(2, 2, "<c>", 1.5, 1.5)),
    Line(Missing(4, 4, "d", 1.6, std::nullopt)),
    Line(ListenerTotals(2, 3, CountsOf(3, 2, 2))),
};
const std::vector<std::string> ShardLines = {
    RunLine("vesk load --json --summary", 1, "h1"),
    Line(Interval(true, 0, 0.5, 2, 0, 0.5)),
    Line(SenderTotals(2, 0.5, 1)),
    // a shard without reports over time: its totals drawn evenly
    RunLine("vesk load --json --summary", 1.5, "h2"),
    Line(SenderTotals(1, 1, 1.5)),
};

std::string FigureOf(const TPageModel& m, const std::string& name) {
    for (const TFigure& f : m.Totals)
        if (f.Name == name) return f.Value;
    return "(none)";
}

TEST(SavedRuns, PutsAListenerAndShardsOnOneAxis) {
    TSavedRuns runs;
    std::string why;
    for (const std::string& line : ListenerLines)
        ASSERT_TRUE(runs.Line("listener.json", line, why)) << why;
    for (const std::string& line : ShardLines)
        ASSERT_TRUE(runs.Line("shards.json", line, why)) << why;
    const TPageModel m = runs.Model();
    EXPECT_EQ(m.Verdict, "failed");
    EXPECT_EQ(FigureOf(m, "received"), "2");
    EXPECT_EQ(FigureOf(m, "missing"), "1");
    EXPECT_EQ(FigureOf(m, "sent"), "3");
    ASSERT_EQ(m.Senders.size(), 2u);
    EXPECT_EQ(m.Senders[0], "shards.json #1");
    EXPECT_EQ(m.Senders[1], "shards.json #2");
    ASSERT_EQ(m.Runs.size(), 3u);
    EXPECT_EQ(m.Runs[0].Title, "Listener: listener.json");
    // 0 s is the first interval's start, the listener's and the first shard's: 10:00:01
    EXPECT_EQ(m.Axis, "2026-12-18T10:00:01.000Z (UTC)");
    const TSeriesSet& s = m.Series;
    EXPECT_DOUBLE_EQ(s.Sum(ReceivedRow), 2);
    EXPECT_DOUBLE_EQ(s.Sum(DroppedRow), 3);
    EXPECT_DOUBLE_EQ(s.Sum(MissingRow), 2);
    EXPECT_NEAR(s.Sum(FirstSenderRow), 2, 1e-9);
    EXPECT_NEAR(s.Sum(FirstSenderRow + 1), 1, 1e-9);
    // the first shard sent in the first half second; the second from 0.5 s to 1.5 s
    const auto slice = [&](double seconds) { return std::size_t(seconds / s.SliceSeconds()); };
    EXPECT_GT(s.At(FirstSenderRow, slice(0.2)), 0);
    EXPECT_EQ(s.At(FirstSenderRow, slice(0.7)), 0);
    EXPECT_EQ(s.At(FirstSenderRow + 1, slice(0.2)), 0);
    EXPECT_GT(s.At(FirstSenderRow + 1, slice(1.2)), 0);
    // the missing line fell 1.5 s after the listener's start: 0.5 s on the axis
    EXPECT_GT(s.At(MissingRow, slice(0.5)), 0);
    ASSERT_EQ(m.Missing.Rows.size(), 2u);
    EXPECT_EQ(m.Missing.Rows[0].FirstName, "<c>");
    // a run of one line, at the list's end: named by its line, placed after the last arrival
    EXPECT_EQ(m.Missing.Rows[1].FirstLine, 4);
    EXPECT_EQ(m.Missing.Rows[1].LastLine, 4);
    EXPECT_EQ(m.Missing.Rows[1].LastName, "d");
    EXPECT_GT(s.At(MissingRow, slice(0.6)), 0);
    ASSERT_EQ(m.Sources.Rows().size(), 2u);
    EXPECT_EQ(m.Sources.Rows()[0].Source, "10.0.0.2:4001");
    ASSERT_EQ(m.Notes.size(), 1u);
    EXPECT_NE(m.Notes[0].find("shards.json #2"), std::string::npos);
    const std::string page = RunPage(m);
    EXPECT_NE(page.find("data-sender=\"shards.json #2\""), std::string::npos);
    EXPECT_NE(page.find("data-sender=\"sum\""), std::string::npos);
    EXPECT_NE(page.find("class=\"dropped\""), std::string::npos);
    EXPECT_NE(page.find("&lt;c&gt;"), std::string::npos);
    EXPECT_EQ(page.find("<c>"), std::string::npos);
}

// A listener's times in seconds count from its first datagram where its totals name it, and
// from its start in lines saved before that: the same loss falls at the same place either way.
TEST(SavedRuns, PlacesAListenersTimesFromTheZeroItsTotalsName) {
    const std::string run = RunLine("vesk listen --expect list.txt --json", 0);
    const std::string sender = Line(SenderTotals(3, 2, 1));
    TVerdictCounts counts = CountsOf(3, 2, 1);
    counts.Timed = true;
    counts.Rate = 1;
    const auto totals = [&](double first, double last, std::optional<double> firstUtc) {
        counts.First = first;
        counts.Last = last;
        return Line(ListenerTotals(2, 0, counts, firstUtc));
    };
    const struct {
        std::string Missing, Totals;
    } rows[] = {
        // saved before: seconds after the listener's start, 10:00:00
        {Line(Missing(2, 2, "b", 2.0, 2.0)), totals(1, 3, std::nullopt)},
        // this version: seconds after the first datagram, 10:00:01
        {Line(Missing(2, 2, "b", 1.0, 1.0)), totals(0, 2, 1.0)},
    };
    for (const auto& row : rows) {
        TSavedRuns runs;
        std::string why;
        for (const std::string& line : {run, row.Missing, row.Totals})
            ASSERT_TRUE(runs.Line("listener.json", line, why)) << why;
        ASSERT_TRUE(runs.Line("sender.json", sender, why)) << why;
        const TPageModel m = runs.Model();
        // the page's zero is the sender's start, 10:00:01: the loss came a second after it
        EXPECT_EQ(m.Axis, "2026-12-18T10:00:01.000Z (UTC)") << row.Totals;
        const TSeriesSet& s = m.Series;
        const auto slice = [&](double seconds) { return std::size_t(seconds / s.SliceSeconds()); };
        EXPECT_GT(s.At(MissingRow, slice(1.0)), 0) << row.Totals;
        EXPECT_EQ(s.At(MissingRow, slice(0.5)), 0) << row.Totals;
        EXPECT_EQ(s.At(MissingRow, slice(1.6)), 0) << row.Totals;
        EXPECT_DOUBLE_EQ(s.Sum(ReceivedRow), 2) << row.Totals;
        EXPECT_GT(s.At(ReceivedRow, slice(0.1)), 0) << row.Totals;
    }
}

struct TRefusal {
    const char* Name;
    std::vector<std::string> Lines;
    const char* Why;
};
void PrintTo(const TRefusal& row, std::ostream* os) { *os << row.Name; }
class SavedRunsRefuse : public testing::TestWithParam<TRefusal> {};

TEST_P(SavedRunsRefuse, ALineThatCannotBeOneOfARun) {
    TSavedRuns runs;
    std::string why;
    bool all = true;
    for (const std::string& line : GetParam().Lines) all = all && runs.Line("f.json", line, why);
    EXPECT_FALSE(all);
    EXPECT_NE(why.find(GetParam().Why), std::string::npos) << why;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SavedRunsRefuse,
    testing::Values(
        TRefusal{"Text", {"vesk listen: 2 received"}, "not a JSON object"},
        TRefusal{"Array", {"[1,2]"}, "not a JSON object"},
        TRefusal{"Truncated", {R"({"kind":"totals","sent":)"}, "not a JSON object"},
        TRefusal{"TwoListeners",
                 {R"({"kind":"run","command":"vesk listen"})",
                  R"({"kind":"totals","received":1,"start_utc":"2026-12-18T10:00:00.000Z"})",
                  R"({"kind":"run","command":"vesk listen"})"},
                 "a second listener"},
        // figures no run writes, which would draw a page of nothing, or one that lies
        TRefusal{"NegativeCount",
                 {R"({"kind":"totals","sent":3,"failed":-5})"},
                 "\"failed\": -5 is no count"},
        TRefusal{"HugeCount", {R"({"kind":"totals","sent":1e308})"}, "\"sent\": 1e308 is no count"},
        TRefusal{"FractionOfACount",
                 {R"({"kind":"missing","line":2.5,"count":1})"},
                 "\"line\": 2.5 is no count"},
        TRefusal{"EndPastACentury",
                 {R"({"kind":"interval","start":0,"end":1e300,"sent":1})"},
                 "\"end\": 1e300 is out of range"},
        TRefusal{"NoSuchDay",
                 {R"({"kind":"run","command":"vesk load","start_utc":"2026-02-31T10:00:00.000Z"})"},
                 "\"start_utc\": \"2026-02-31T10:00:00.000Z\" is no moment vesk writes"},
        TRefusal{"Before1970",
                 {R"({"kind":"totals","received":1,"start_utc":"1969-12-31T23:59:59.999Z"})"},
                 "is no moment vesk writes (UTC, 1970 to 2261)"},
        TRefusal{"SenderAndListenerInOneRun",
                 {R"({"kind":"interval","start":0,"end":1,"sent":1})",
                  R"({"kind":"missing","first_line":1})"},
                 "a listener's and a sender's"}),
    [](const auto& row) { return std::string(row.param.Name); });

// Blank lines, and the line break of a file written on Windows, are no refusal.
TEST(SavedRuns, TakesBlankLinesAndCarriageReturns) {
    TSavedRuns runs;
    std::string why;
    EXPECT_TRUE(runs.Line("f", "", why));
    EXPECT_TRUE(runs.Line("f", "  ", why));
    EXPECT_TRUE(runs.Line("f", std::string(ShardLines[2]) + "\r", why)) << why;
    EXPECT_EQ(runs.Model().Senders.size(), 1u);
    EXPECT_EQ(runs.Model().Verdict, "no verdict");
}

}  // namespace
}  // namespace vesk::cli

namespace vesk::cli {
namespace {

// However long the run and however much went missing, the page stays bounded: every slice,
// named row and source at its most, with five senders, is under two megabytes.
TEST(RunPage, IsBoundedWhateverTheRun) {
    TPageModel m;
    for (int s = 0; s < 5; ++s) {
        m.Senders.push_back("shard-" + std::to_string(s) + ".json");
        m.Series.AddRow();
    }
    for (int i = 0; i < 1'000'000; ++i) {
        const double at = double(i) * 0.36;  // a hundred hours
        for (std::size_t row = 0; row < m.Series.Rows(); ++row) m.Series.Add(row, at, 123456);
        m.Missing.Add({i, i, 1, std::string(254, 'a'), std::string(254, 'a')});
        m.Duplicates.Add({i, 2, 1, std::string(254, 'b')});
        m.Sources.Add("10.0." + std::to_string(i % 256) + "." + std::to_string(i / 256) + ":4000",
                      1);
    }
    m.HasList = true;
    const std::string page = RunPage(m);
    EXPECT_GT(m.Series.Slices(), TSeriesSet::MostSlices / 2);
    EXPECT_EQ(m.Missing.More, 1'000'000 - 500);
    EXPECT_LT(page.size(), 2u << 20) << page.size();
}

}  // namespace
}  // namespace vesk::cli

namespace vesk::cli {
namespace {

// A run is the listener's by the command its line names, not by a word among its addresses;
// a count past what a double holds whole is held at that, not converted with a fault.
TEST(SavedRuns, TellsARunByItsCommandAndHoldsCountsWhole) {
    TSavedRuns runs;
    std::string why;
    ASSERT_TRUE(
        runs.Line("s.json", R"({"kind":"run","command":"vesk send --json -- a listen"})", why))
        << why;
    // a count a run may write, past what a double holds whole
    ASSERT_TRUE(runs.Line("s.json", R"({"kind":"totals","sent":1e18,"failed":0})", why)) << why;
    const TPageModel m = runs.Model();
    ASSERT_EQ(m.Senders.size(), 1u);
    EXPECT_EQ(FigureOf(m, "sent"), "9007199254740992");
    EXPECT_EQ(m.Verdict, "no verdict");
}

}  // namespace
}  // namespace vesk::cli
