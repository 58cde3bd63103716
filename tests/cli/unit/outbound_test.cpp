// The sender: the pace, by a clock of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <utility>
#include <random>
#include <vector>

#include "console/Progress.h"
#include "outbound/Batch.h"
#include "outbound/Pacer.h"
#include "outbound/SendingRun.h"
#include "sockets/Outlet.h"
#include "texts/AnsiText.h"
#include "UnitHelpers.h"

namespace vesk::cli {
namespace {

using std::chrono::microseconds;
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

// An outlet of the test's own: each call takes what the script says, and keeps what it took.
class TScriptedOutlet final : public TDatagramOutlet {
public:
    // each step: how many it takes (at most those offered), -1 to fail the head, 0 to change
    // its way to one at a time
    explicit TScriptedOutlet(std::vector<int> steps) : fSteps(std::move(steps)) {}
    int Most() const noexcept override { return fMost; }
    int Send(const std::string* payloads, int count, int& error) override {
        const int step = fNext < fSteps.size() ? fSteps[fNext++] : count;
        if (step == 0) {
            fMost = 1;
            fChange = "one at a time now";
            return 0;
        }
        if (step < 0) {
            error = 10054;
            Failed.push_back(payloads[0]);
            return -1;
        }
        const int taken = std::min(step, count);
        Taken.insert(Taken.end(), payloads, payloads + taken);
        return taken;
    }
    std::string Way(int most) const override { return "scripted, " + std::to_string(most); }
    std::string TakeChange() override { return std::exchange(fChange, {}); }
    std::vector<std::string> Taken, Failed;

private:
    std::vector<int> fSteps;
    std::size_t fNext = 0;
    int fMost = 8;
    std::string fChange;
};

struct TBatchCase {
    const char* Name;
    std::vector<int> Steps;
    // what became of each of the six datagrams, in the order of their reports: s sent, f failed
    const char* Reports;
};
void PrintTo(const TBatchCase& row, std::ostream* os) { *os << row.Name; }

class BatchOut : public ::testing::TestWithParam<TBatchCase> {};

// A batch's datagrams are each reported once, in their order: what the outlet took as sent, the
// one at the head of a refusal as failed, and the rest offered again; a change of the way of
// sending loses none.
TEST_P(BatchOut, ReportsEachDatagramOnceInItsOrder) {
    TFakeClock clock;
    TRunTotals totals("vesk load", true, 0, clock);
    TProgress progress("vesk load", totals, clock, 0, true);
    const TAnsiConverter ascii("UTF-8");
    const TSendingLines lines{"vesk load", true, false, "127.0.0.1", ascii, 40000, totals};
    TScriptedOutlet outlet(GetParam().Steps);
    TBatch batch(outlet, TSockAddrIn{{127, 0, 0, 1}, 9}, 40000, 6, 0, lines, progress);
    const std::u16string addresses[] = {u"a0", u"a1", u"a2", u"a3", u"a4", u"a5"};
    std::string errors;
    const std::string out = Written(stdout, [&] {
        errors = Written(stderr, [&] {
            for (int i = 0; i < 6; ++i) {
                TDigestHexChars digest{};
                std::fill(digest.begin(), digest.end(), char('0' + i));
                if (batch.Add(TShownAddress(addresses[i]), digest)) batch.Flush();
            }
            batch.Flush();
        });
    });
    std::string reports;
    std::istringstream objects(out);
    int n = 0;
    for (std::string object; std::getline(objects, object); ++n) {
        EXPECT_NE(object.find("\"address\":\"a" + std::to_string(n) + "\""), std::string::npos)
            << object;
        reports += object.find("\"ok\":true") != std::string::npos ? 's' : 'f';
    }
    EXPECT_EQ(reports, GetParam().Reports);
    const long long failed = std::count(reports.begin(), reports.end(), 'f');
    EXPECT_EQ(totals.Sent, 6 - failed);
    EXPECT_EQ(totals.Failed, failed);
    EXPECT_EQ(totals.Unlogged, 0);
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), failed) << errors;
    if (failed > 0) {
        EXPECT_NE(errors.find("vesk load: a"), std::string::npos) << errors;
        EXPECT_NE(errors.find("10054"), std::string::npos) << errors;
    }
    EXPECT_EQ(outlet.Taken.size() + outlet.Failed.size(), 6u);
}

INSTANTIATE_TEST_SUITE_P(Cases, BatchOut,
                         ::testing::Values(TBatchCase{"all_taken", {6}, "ssssss"},
                                           TBatchCase{"taken_in_parts", {2, 1, 3}, "ssssss"},
                                           TBatchCase{"head_refused", {-1}, "fsssss"},
                                           TBatchCase{"refused_after_some", {2, -1}, "ssfsss"},
                                           TBatchCase{
                                               "two_refused_in_a_row", {3, -1, -1}, "sssffs"},
                                           TBatchCase{"way_changed", {1, 0}, "ssssss"}),
                         [](const auto& row) { return std::string(row.param.Name); });

}  // namespace
}  // namespace vesk::cli
