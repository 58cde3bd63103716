// vesk on a terminal: standard error a pseudo-terminal (script(1)), where a long run shows a
// status line, and clears it before its totals. What the line says of rates and times is not
// checked, only that it is there and is gone before the totals.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "CliProcess.h"

namespace vesk::process {
namespace {

struct TTerminalCase {
    const char* Name;
    std::string Script;  // bash, run under a pseudo-terminal, with $VESK and $PORT
    const char* Status;  // a pattern for the status line
    const char* Totals;  // the beginning of the totals line
};
void PrintTo(const TTerminalCase& row, std::ostream* os) { *os << row.Name; }

class OnATerminal : public Cli, public ::testing::WithParamInterface<TTerminalCase> {};

TEST_P(OnATerminal, AStatusLineIsShownAndClearedBeforeTheTotals) {
    const TTerminalCase& c = GetParam();
    const auto r = RunProcess({"/bin/bash", "-c", "script -qec \"$0\" /dev/null", c.Script}, "",
                              {"VESK=" + Vesk, "PORT=" + Port()});
    ASSERT_EQ(r.ExitCode, 0) << r.Out << r.Err;
    std::smatch last;
    const std::regex status(c.Status);
    bool seen = false;
    for (auto m = std::sregex_iterator(r.Out.begin(), r.Out.end(), status);
         m != std::sregex_iterator(); ++m) {
        last = *m;
        seen = true;
    }
    ASSERT_TRUE(seen) << "no status line: " << r.Out;
    const std::size_t end = std::size_t(last.position(0) + last.length(0));
    const auto totals = r.Out.find(c.Totals, end);
    ASSERT_NE(totals, std::string::npos) << r.Out;
    // from the last status to the totals: the status cleared, and no line break that would
    // have left it standing
    const std::string between = r.Out.substr(end, totals - end);
    EXPECT_NE(between.find("\r\x1b[K"), std::string::npos) << between;
    EXPECT_EQ(between.find('\n'), std::string::npos) << between;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, OnATerminal,
    ::testing::Values(
        TTerminalCase{"send", "\"$VESK\" send --port \"$PORT\" --rate 2000 --count 3000 a",
                      "vesk send: [0-9]+ sent, [0-9]+ failed, [0-9,]+ a second, [0-9]+% of 3000",
                      "vesk send: 3000 sent"},
        TTerminalCase{"load", "\"$VESK\" load --port \"$PORT\" --rate 5000 --duration 1.5 a",
                      "vesk load: [0-9]+ sent, [0-9]+ failed, [0-9,]+ a second, [0-9]+% of 2 s",
                      "vesk load: "},
        TTerminalCase{"listen",
                      "rm -f ready; \"$VESK\" listen --port 0 --count 7500 --summary --ready ready "
                      "& while [ ! -s ready ]; do sleep 0.05; done; \"$VESK\" load --port "
                      "$(cut -d: -f2 ready) --rate 5000 --count 7500 a 2>/dev/null; wait $!",
                      "vesk listen: [0-9]+ received, [0-9,.]+ a second",
                      "vesk listen: 7500 received"}),
    [](const auto& row) { return std::string(row.param.Name); });

// The README's load test in one terminal, with job control: the listener in the background
// draws no status line over the sender's in front of it, and still says its totals.
TEST(OnOneTerminal, ABackgroundRunLeavesTheStatusLineToTheOneInFront) {
    const std::string script =
        "set -m; rm -f ready; \"$VESK\" listen --port 0 --count 6000 --summary --ready ready & "
        "while [ ! -s ready ]; do sleep 0.05; done; \"$VESK\" load --port $(cut -d: -f2 ready) "
        "--rate 4000 --count 6000 a; wait $!";
    const TTempFolder folder;
    const auto r = RunProcess(
        {"/bin/bash", "-c", "cd \"$1\" && script -qec \"$0\" /dev/null", script, folder.Path()}, "",
        {"VESK=" + Vesk});
    ASSERT_EQ(r.ExitCode, 0) << r.Out << r.Err;
    EXPECT_TRUE(std::regex_search(r.Out, std::regex("vesk load: [0-9]+ sent, 0 failed, [0-9,]+ a "
                                                    "second, [0-9]+% of 6000")))
        << r.Out;
    EXPECT_FALSE(std::regex_search(r.Out, std::regex("vesk listen: [0-9]+ received, [0-9,.]+ a "
                                                     "second")))
        << r.Out;
    EXPECT_NE(r.Out.find("vesk listen: 6000 received, "), std::string::npos) << r.Out;
}

// While nothing comes the listener's line goes on being drawn, with the rate of the last
// second: a pause in the sending shows as 0 a second, not as an average that hardly moves.
TEST(OnOneTerminal, AStallShowsOnTheListenersLineAsItLasts) {
    const std::string script =
        "rm -f ready; \"$VESK\" listen --port 0 --count 4000 --summary --ready ready & "
        "while [ ! -s ready ]; do sleep 0.05; done; port=$(cut -d: -f2 ready); "
        "\"$VESK\" load --port $port --rate 2000 --count 2000 a 2>/dev/null; "
        // the stall: the sender stops for two seconds
        "sleep 2; \"$VESK\" load --port $port --count 2000 a 2>/dev/null; wait $!";
    const TTempFolder folder;
    const auto r = RunProcess(
        {"/bin/bash", "-c", "cd \"$1\" && script -qec \"$0\" /dev/null", script, folder.Path()}, "",
        {"VESK=" + Vesk});
    ASSERT_EQ(r.ExitCode, 0) << r.Out << r.Err;
    EXPECT_NE(r.Out.find("vesk listen: 2000 received, 0 a second"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("vesk listen: 4000 received, "), std::string::npos) << r.Out;
}

}  // namespace
}  // namespace vesk::process
