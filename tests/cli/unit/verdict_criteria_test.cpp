// The pass criteria on a verdict's counts: the limits in force, what each measures against
// what, and the line each is said in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestNames.h"
#include "shapes/FixedText.h"
#include "verdict/Criteria.h"

namespace vesk::cli {
namespace {

TLimit Count(double n) { return {true, n, false}; }
TLimit Share(double percent) { return {true, percent, true}; }

struct TCriteriaCase {
    const char* Name;
    TCriteria Criteria;
    TVerdictCounts Counts;
    long long Received;
    // each criterion in force: its line after the mark, and whether it passed
    std::vector<std::pair<std::string, bool>> Lines;
};
void PrintTo(const TCriteriaCase& c, std::ostream* os) { *os << c.Name; }

TVerdictCounts Counts(long long expected, long long missing, long long duplicates,
                      long long unknown, long long reordered = 0, double rate = 0) {
    TVerdictCounts c;
    c.Expected = expected;
    c.Missing = missing;
    c.Duplicates = duplicates;
    c.Unknown = unknown;
    c.Reordered = reordered;
    c.Timed = rate > 0;
    c.Rate = rate;
    return c;
}

TCriteria With(TLimit missing, TLimit duplicates = {}, TLimit unknown = {}, TLimit reordered = {},
               double rate = 0) {
    TCriteria c;
    c.Missing = missing;
    c.Duplicates = duplicates;
    c.Unknown = unknown;
    c.Reordered = reordered;
    c.MinRate = rate;
    return c;
}

class CriteriaOfAVerdict : public ::testing::TestWithParam<TCriteriaCase> {};

TEST_P(CriteriaOfAVerdict, PassWithinTheirLimitsAndSayWhatTheyMeasured) {
    const TCriteriaCase& c = GetParam();
    const TCriteriaResults results = JudgeCriteria(c.Criteria, c.Counts, c.Received);
    std::vector<std::pair<std::string, bool>> lines;
    bool all = true;
    for (const TCriterionRecord& r : results) {
        std::string line;
        AppendCriterion(line, r);
        lines.emplace_back(line, r.Passed);
        all = all && r.Passed;
    }
    EXPECT_EQ(lines, c.Lines);
    EXPECT_EQ(results.Passed(), all);
    EXPECT_EQ(results.Failures(),
              std::size_t(std::count_if(lines.begin(), lines.end(),
                                        [](const auto& l) { return !l.second; })));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CriteriaOfAVerdict,
    ::testing::Values(
        // none given: nothing missing, doubled or unknown
        TCriteriaCase{"none_given_nothing_lost",
                      TCriteria{},
                      Counts(10, 0, 0, 0, 4),
                      10,
                      {{"missing 0 (0.000%), at most 0", true},
                       {"duplicates 0 (0.000%), at most 0", true},
                       {"unknown 0 (0.000%), at most 0", true}}},
        TCriteriaCase{"none_given_one_doubled",
                      TCriteria{},
                      Counts(10, 0, 1, 0),
                      11,
                      {{"missing 0 (0.000%), at most 0", true},
                       {"duplicates 1 (9.091%), at most 0", false},
                       {"unknown 0 (0.000%), at most 0", true}}},
        // a count: at most, the limit itself passing
        TCriteriaCase{"count_at_its_limit",
                      With(Count(3)),
                      Counts(1000, 3, 0, 0),
                      997,
                      {{"missing 3 (0.300%), at most 3", true},
                       {"duplicates 0 (0.000%), at most 0", true},
                       {"unknown 0 (0.000%), at most 0", true}}},
        TCriteriaCase{"count_past_its_limit",
                      With(Count(3)),
                      Counts(1000, 4, 0, 0),
                      996,
                      {{"missing 4 (0.400%), at most 3", false},
                       {"duplicates 0 (0.000%), at most 0", true},
                       {"unknown 0 (0.000%), at most 0", true}}},
        // a share of those expected, compared as counts: 1 of 3 is more than 33.333%
        TCriteriaCase{"share_just_under_a_third",
                      With(Share(33.333)),
                      Counts(3, 1, 0, 0),
                      2,
                      {{"missing 1 (33.333%), at most 33.333%", false},
                       {"duplicates 0 (0.000%), at most 0", true},
                       {"unknown 0 (0.000%), at most 0", true}}},
        TCriteriaCase{"share_just_over_a_third",
                      With(Share(33.334)),
                      Counts(3, 1, 0, 0),
                      2,
                      {{"missing 1 (33.333%), at most 33.334%", true},
                       {"duplicates 0 (0.000%), at most 0", true},
                       {"unknown 0 (0.000%), at most 0", true}}},
        TCriteriaCase{"a_tenth_of_a_percent",
                      With(Share(0.1)),
                      Counts(10000, 10, 0, 0),
                      9990,
                      {{"missing 10 (0.100%), at most 0.1%", true},
                       {"duplicates 0 (0.000%), at most 0", true},
                       {"unknown 0 (0.000%), at most 0", true}}},
        // duplicates and unknown as shares of those received, not of those expected
        TCriteriaCase{"shares_of_those_received",
                      With({}, Share(10), Share(5)),
                      Counts(100, 0, 20, 10),
                      200,
                      {{"missing 0 (0.000%), at most 0", true},
                       {"duplicates 20 (10.000%), at most 10%", true},
                       {"unknown 10 (5.000%), at most 5%", true}}},
        // nothing received: no share of nothing fails
        TCriteriaCase{"nothing_received",
                      With(Share(100), Share(0), Share(0)),
                      Counts(5, 5, 0, 0),
                      0,
                      {{"missing 5 (100.000%), at most 100%", true},
                       {"duplicates 0 (0.000%), at most 0%", true},
                       {"unknown 0 (0.000%), at most 0%", true}}},
        // the order and the rate only where given
        TCriteriaCase{"reordered_and_rate",
                      With({}, {}, {}, Count(2), 1000),
                      Counts(10, 0, 0, 0, 3, 999.5),
                      10,
                      {{"missing 0 (0.000%), at most 0", true},
                       {"duplicates 0 (0.000%), at most 0", true},
                       {"unknown 0 (0.000%), at most 0", true},
                       {"reordered 3 (30.000%), at most 2", false},
                       {"rate 999.50 a second, at least 1000", false}}},
        TCriteriaCase{"rate_met",
                      With({}, {}, {}, {}, 1000),
                      Counts(10, 0, 0, 0, 0, 250'000),
                      10,
                      {{"missing 0 (0.000%), at most 0", true},
                       {"duplicates 0 (0.000%), at most 0", true},
                       {"unknown 0 (0.000%), at most 0", true},
                       {"rate 250,000 a second, at least 1000", true}}},
        // a run in which nothing came has no rate
        TCriteriaCase{"rate_of_nothing",
                      With({}, {}, {}, {}, 0.5),
                      Counts(1, 1, 0, 0),
                      0,
                      {{"missing 1 (100.000%), at most 0", false},
                       {"duplicates 0 (0.000%), at most 0", true},
                       {"unknown 0 (0.000%), at most 0", true},
                       {"rate 0 a second, at least 0.5", false}}}),
    [](const ::testing::TestParamInfo<TCriteriaCase>& row) { return std::string(row.param.Name); });

// The lines after the totals: each criterion's mark, in the order judged, named by the command.
TEST(CriteriaLines, BeginWithTheCommandAndTheMark) {
    const TCriteriaResults results = JudgeCriteria(With(Count(1)), Counts(10, 2, 0, 0), 8);
    TFixedText text;
    SayCriteria(text, "vesk judge", results, TCriteriaMarks{});
    EXPECT_EQ(text.View(),
              "vesk judge: FAIL missing 2 (20.000%), at most 1\n"
              "vesk judge: PASS duplicates 0 (0.000%), at most 0\n"
              "vesk judge: PASS unknown 0 (0.000%), at most 0\n");
}

// The marks are the code page's own bytes for ✓ and ✗, or words where it has neither.
TEST(CriteriaMarks, AreChecksWhereTheCodePageHasThemAndWordsElsewhere) {
    const TCriteriaMarks utf8 = TCriteriaMarks::For(TAnsiConverter("UTF-8"));
    EXPECT_EQ(utf8.Pass, "\u2713");
    EXPECT_EQ(utf8.Fail, "\u2717");
    const TCriteriaMarks latin = TCriteriaMarks::For(TAnsiConverter("ISO-8859-1"));
    EXPECT_EQ(latin.Pass, "PASS");
    EXPECT_EQ(latin.Fail, "FAIL");
}

// A run's saved criteria, taken again, judge as the run did.
TEST(CriteriaRecords, TakenAgainJudgeAlike) {
    const TCriteria given = With(Share(0.25), Count(4), {}, Count(7), 12.5);
    const TVerdictCounts counts = Counts(4000, 10, 4, 0, 8, 13);
    const TCriteriaResults first = JudgeCriteria(given, counts, 3994);
    TCriteria again;
    for (const TCriterionRecord& r : first) again.Take(r);
    const TCriteriaResults second = JudgeCriteria(again, counts, 3994);
    ASSERT_EQ(second.Count, first.Count);
    for (std::size_t i = 0; i < first.Count; ++i) EXPECT_EQ(second.Each[i], first.Each[i]) << i;
}

}  // namespace
}  // namespace vesk::cli
