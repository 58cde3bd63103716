// Pass criteria as a pipeline reads them: the exit status of each command's verdict by its
// criteria, the lines after the totals, and the JUnit file, held to the schema CI readers need.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CliProcess.h"
#include "md5ansi/md5ansi.h"
#include "TestNames.h"

namespace vesk::process {
namespace {

const std::string Schema = std::string(VESK_TESTS_DIR) + "/cli/schemas/junit.xsd";

std::string DigestOf(const std::string& address) {
    return DigestToHexText(DigestOfAnsiText(address));
}

// "a3@x", made a piece at a time, as GCC 12 takes a sum of them for an overlapping copy.
std::string Address(int i) {
    std::string a = "a";
    a += std::to_string(i);
    a += "@x";
    return a;
}

// How often a text stands in another.
std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A list of ten addresses, and a service's log of what it read: a0 to a8 (a9 missing), a1 twice,
// and one digest of no address of the list, a second apart each.
class CriteriaRun : public ::testing::Test {
protected:
    CriteriaRun() {
        std::string list, log;
        for (int i = 0; i < 10; ++i) list += Address(i) + "\n";
        int second = 0;
        const auto read = [&](const std::string& digest) {
            char when[32];
            std::snprintf(when, sizeof when, "2027-01-05T10:00:%02dZ read ", second++);
            log += when;
            log += digest;
            log += '\n';
        };
        for (int i = 0; i < 9; ++i) read(DigestOf(Address(i)));
        read(DigestOf("a1@x"));
        read(DigestOf("stranger@x"));
        std::ofstream(ListPath()) << list;
        std::ofstream(LogPath()) << log;
    }
    std::string ListPath() const { return folder.Path() + "/list"; }
    std::string LogPath() const { return folder.Path() + "/service.log"; }
    std::vector<std::string> Judge(const std::vector<std::string>& more) const {
        std::vector<std::string> argv{Vesk, "judge", "--expect", ListPath(), "--log", LogPath()};
        argv.insert(argv.end(), more.begin(), more.end());
        return argv;
    }
    // xmllint's verdict on a file against the schema: 0 where it holds.
    static int Validate(const std::string& path) {
        return RunProcess({"/usr/bin/xmllint", "--noout", "--schema", Schema, path}).ExitCode;
    }
    TTempFolder folder;
};

struct TCriteriaCase {
    const char* Name;
    std::vector<std::string> Options;
    int Exit;
    std::vector<std::string> Lines;  // each criterion's line after the totals, in order
};
void PrintTo(const TCriteriaCase& c, std::ostream* os) { *os << c.Name; }

class CriteriaExit : public CriteriaRun, public ::testing::WithParamInterface<TCriteriaCase> {};

// 11 received: 9 of the 10 expected, a1 once more, one unknown; 1 missing of 10 is 10%.
TEST_P(CriteriaExit, IsTheVerdictByTheCriteriaEachSaidAfterTheTotals) {
    const TCriteriaCase& c = GetParam();
    const auto r = RunProcess(Judge(c.Options), "", {"LC_ALL=C.UTF-8"});
    EXPECT_EQ(r.ExitCode, c.Exit) << r.Err;
    const std::string totals = "vesk judge: expected 10, received 11, ";
    const std::size_t at = r.Err.find(totals);
    ASSERT_NE(at, std::string::npos) << r.Err;
    std::string after;
    for (const std::string& line : c.Lines) after += "vesk judge: " + line + "\n";
    EXPECT_EQ(r.Err.substr(r.Err.find('\n', at) + 1), after) << r.Err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CriteriaExit,
    ::testing::Values(
        // none given: anything missing, doubled or unknown fails, and nothing more is said
        TCriteriaCase{"none_given", {}, CriteriaFailed, {}},
        TCriteriaCase{
            "each_allowed_once",
            {"--max-missing", "1", "--max-duplicates", "1", "--max-unknown", "1"},
            0,
            {"\u2713 missing 1 (10.000%), at most 1", "\u2713 duplicates 1 (9.091%), at most 1",
             "\u2713 unknown 1 (9.091%), at most 1"}},
        // what is not given keeps its limit of none
        TCriteriaCase{
            "missing_alone_allowed",
            {"--max-missing", "10%"},
            CriteriaFailed,
            {"\u2713 missing 1 (10.000%), at most 10%", "\u2717 duplicates 1 (9.091%), at most 0",
             "\u2717 unknown 1 (9.091%), at most 0"}},
        TCriteriaCase{
            "a_share_just_short",
            {"--max-missing", "9.999%", "--max-duplicates", "10%", "--max-unknown", "10%"},
            CriteriaFailed,
            {"\u2717 missing 1 (10.000%), at most 9.999%",
             "\u2713 duplicates 1 (9.091%), at most 10%",
             "\u2713 unknown 1 (9.091%), at most 10%"}},
        // a log names no source: nothing is judged out of order; 10 arrivals in 10 s
        TCriteriaCase{
            "order_and_rate",
            {"--max-missing", "1", "--max-duplicates", "1", "--max-unknown", "1", "--max-reordered",
             "0", "--min-rate", "1.5"},
            CriteriaFailed,
            {"\u2713 missing 1 (10.000%), at most 1", "\u2713 duplicates 1 (9.091%), at most 1",
             "\u2713 unknown 1 (9.091%), at most 1", "\u2713 reordered 0 (0.000%), at most 0",
             "\u2717 rate 1.00 a second, at least 1.5"}}),
    [](const ::testing::TestParamInfo<TCriteriaCase>& row) { return std::string(row.param.Name); });

// The marks where the character set has no check mark are words, and the JSON holds each
// criterion after the totals.
TEST_F(CriteriaRun, AreWordsWhereTheLocaleLacksTheMarksAndObjectsInJson) {
    const std::string locales = folder.Path() + "/locales";
    std::filesystem::create_directory(locales);
    const auto made = RunProcess(
        {"/usr/bin/localedef", "-i", "en_US", "-f", "ISO-8859-1", locales + "/en_US.ISO-8859-1"});
    ASSERT_EQ(made.ExitCode, 0) << made.Err;
    const auto r = RunProcess(Judge({"--max-missing", "1", "--json"}), "",
                              {"LOCPATH=" + locales, "LC_ALL=en_US.ISO-8859-1"});
    EXPECT_EQ(r.ExitCode, CriteriaFailed) << r.Err;
    EXPECT_NE(r.Err.find("\nvesk judge: PASS missing 1 (10.000%), at most 1\n"
                         "vesk judge: FAIL duplicates 1 (9.091%), at most 0\n"
                         "vesk judge: FAIL unknown 1 (9.091%), at most 0\n"),
              std::string::npos)
        << r.Err;
    const std::string objects =
        "{\"kind\":\"criterion\",\"criterion\":\"missing\",\"at_most\":1,\"value\":1,"
        "\"percent\":10.000,\"passed\":true}\n"
        "{\"kind\":\"criterion\",\"criterion\":\"duplicates\",\"at_most\":0,\"value\":1,"
        "\"percent\":9.091,\"passed\":false}\n"
        "{\"kind\":\"criterion\",\"criterion\":\"unknown\",\"at_most\":0,\"value\":1,"
        "\"percent\":9.091,\"passed\":false}\n";
    ASSERT_GE(r.Out.size(), objects.size());
    EXPECT_EQ(r.Out.substr(r.Out.size() - objects.size()), objects) << r.Out;
    EXPECT_NE(r.Out.rfind("{\"kind\":\"totals\""), std::string::npos);
}

// The JUnit file holds a test case a criterion in force (the defaults, where none is given),
// each failure its measured value against its limit, and the schema's every required part.
TEST_F(CriteriaRun, AreAJunitFileThatTheSchemaHolds) {
    const std::string byDefault = folder.Path() + "/default.xml",
                      given = folder.Path() + "/given.xml";
    EXPECT_EQ(RunProcess(Judge({"--junit", byDefault})).ExitCode, CriteriaFailed);
    EXPECT_EQ(RunProcess(Judge({"--junit", given, "--max-missing", "10%", "--max-duplicates", "1",
                                "--max-unknown", "1", "--min-rate", "2"}))
                  .ExitCode,
              CriteriaFailed);
    for (const std::string& path : {byDefault, given}) EXPECT_EQ(Validate(path), 0) << path;
    const std::string first = FileText(byDefault), second = FileText(given);
    EXPECT_EQ(Occurrences(first, "<testcase "), 3u) << first;
    EXPECT_EQ(Occurrences(first, "<failure "), 3u) << first;
    EXPECT_NE(first.find("<testsuite name=\"vesk judge\" tests=\"3\" failures=\"3\" errors=\"0\""),
              std::string::npos)
        << first;
    EXPECT_EQ(Occurrences(second, "<testcase "), 4u) << second;
    EXPECT_EQ(Occurrences(second, "<failure "), 1u) << second;
    EXPECT_NE(second.find("<testcase name=\"missing at most 10%\" classname=\"vesk.judge.criteria\""
                          " time=\"0\">\n      <system-out>missing 1 (10.000%), at most "
                          "10%</system-out>"),
              std::string::npos)
        << second;
    EXPECT_NE(second.find("<failure message=\"rate 1.00 a second, at least 2\" "
                          "type=\"criterion\">rate 1.00 a second, at least 2</failure>"),
              std::string::npos)
        << second;
    // the schema refuses a test case that lacks what a reader needs: the check can fail
    std::string broken = second;
    broken.replace(broken.find(" classname=\""), 12, " klassname=\"");
    std::ofstream(folder.Path() + "/broken.xml") << broken;
    EXPECT_NE(Validate(folder.Path() + "/broken.xml"), 0);
}

// A judge's saved lines are a verdict as a listener's are: the report judges them alike.
TEST_F(CriteriaRun, OfAJudgeAreJudgedAgainFromItsSavedLines) {
    const auto judged = RunProcess(
        Judge({"--json", "--max-missing", "1", "--max-duplicates", "1", "--max-unknown", "1"}));
    ASSERT_EQ(judged.ExitCode, 0) << judged.Err;
    const std::string saved = folder.Path() + "/judge.json";
    std::ofstream(saved) << judged.Out;
    const auto again = RunProcess({Vesk, "report", "-o", folder.Path() + "/page.html", saved}, "",
                                  {"LC_ALL=C.UTF-8"});
    EXPECT_EQ(again.ExitCode, 0) << again.Err;
    EXPECT_NE(again.Err.find("vesk report: \u2713 missing 1 (10.000%), at most 1\n"),
              std::string::npos)
        << again.Err;
    EXPECT_EQ(RunProcess(
                  {Vesk, "report", "-o", folder.Path() + "/none.html", "--max-missing", "0", saved})
                  .ExitCode,
              CriteriaFailed);
}

// A JUnit file that cannot be written fails the run, named.
TEST_F(CriteriaRun, AJunitFileThatCannotBeWrittenFailsTheRun) {
    const std::string path = folder.Path() + "/no/such/result.xml";
    const auto r = RunProcess(Judge(
        {"--junit", path, "--max-missing", "1", "--max-duplicates", "1", "--max-unknown", "1"}));
    EXPECT_EQ(r.ExitCode, 1) << r.Err;
    EXPECT_NE(r.Err.find("vesk judge: --junit " + path + ": No such file or directory\n"),
              std::string::npos)
        << r.Err;
}

// The listener judges live as the report judges its saved lines after the fact: by the
// criteria given, or else by those the lines say the run was judged by.
TEST_F(CriteriaRun, JudgeAliveAndFromSavedLinesAlike) {
    const std::string saved = folder.Path() + "/listen.json";
    TProcess listener({Vesk, "listen", "--port", "0", "--expect", ListPath(), "--timeout", "0.5",
                       "--json", "--summary", "--max-missing", "2", "--junit",
                       folder.Path() + "/live.xml"});
    std::string line;
    while ((line = listener.ReadErrLine()).rfind("vesk listen: listening on ", 0) != 0)
        ASSERT_FALSE(line.empty());
    const std::string port = line.substr(line.rfind(':') + 1);
    while ((line = listener.ReadErrLine()).rfind("vesk listen: ready", 0) != 0)
        ASSERT_FALSE(line.empty());
    ASSERT_EQ(RunProcess({Vesk, "load", "--port", port, "-"},
                         "a0@x\na1@x\na2@x\na3@x\na4@x\n"
                         "a5@x\na6@x\na7@x\n")
                  .ExitCode,
              0);
    const auto live = listener.Wait();
    EXPECT_EQ(live.ExitCode, 0) << live.Err;
    EXPECT_NE(live.Err.find("vesk listen: \u2713 missing 2 (20.000%), at most 2\n"),
              std::string::npos)
        << live.Err;
    std::ofstream(saved) << live.Out;
    const auto again = RunProcess({Vesk, "report", "-o", folder.Path() + "/page.html", saved});
    EXPECT_EQ(again.ExitCode, 0) << again.Err;
    EXPECT_NE(again.Err.find("vesk report: \u2713 missing 2 (20.000%), at most 2\n"),
              std::string::npos)
        << again.Err;
    const auto stricter =
        RunProcess({Vesk, "report", "-o", folder.Path() + "/strict.html", "--max-missing", "1",
                    "--junit", folder.Path() + "/r.xml", saved});
    EXPECT_EQ(stricter.ExitCode, CriteriaFailed) << stricter.Err;
    EXPECT_NE(stricter.Err.find("vesk report: \u2717 missing 2 (20.000%), at most 1\n"),
              std::string::npos)
        << stricter.Err;
    const std::string page = FileText(folder.Path() + "/strict.html");
    EXPECT_NE(page.find("data-verdict=\"failed\""), std::string::npos);
    EXPECT_NE(page.find("<li data-criterion=\"missing\" data-passed=\"false\""), std::string::npos);
    for (const char* xml : {"/live.xml", "/r.xml"})
        EXPECT_EQ(Validate(folder.Path() + xml), 0) << xml;
    // no verdict among the lines: a criterion has nothing to judge
    std::ofstream(folder.Path() + "/sender.json")
        << "{\"kind\":\"totals\",\"sent\":1,\"failed\":0,\"refused\":0,\"seconds\":0.001,"
           "\"rate\":1000.000,\"start_utc\":\"2027-01-05T10:00:00.000Z\"}\n";
    const auto none = RunProcess({Vesk, "report", "-o", folder.Path() + "/none.html",
                                  "--max-missing", "1", folder.Path() + "/sender.json"});
    EXPECT_EQ(none.ExitCode, 1) << none.Err;
    EXPECT_NE(none.Err.find("vesk report: no listener's verdict in the lines given"),
              std::string::npos)
        << none.Err;
}

}  // namespace
}  // namespace vesk::process
