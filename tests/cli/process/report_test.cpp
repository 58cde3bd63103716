// The page of a run as the user gets it: vesk listen --report when a signal ends the run or the
// page cannot be written, and vesk report from the files a run saved, or refusing them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CliProcess.h"

namespace vesk::process {
namespace {

// The files a write left beside what it was to write, under a name of its own making.
int PartsBeside(const std::string& path) {
    const std::filesystem::path whole(path);
    int parts = 0;
    for (const auto& entry : std::filesystem::directory_iterator(whole.parent_path()))
        if (entry.path().filename().string().rfind(whole.filename().string() + ".part", 0) == 0)
            ++parts;
    return parts;
}

// A signal ends the run in its own flow, which writes the whole page under its name and
// leaves nothing beside it.
TEST(CliPage, IsWrittenWholeWhenASignalEndsTheRun) {
    const TTempFolder folder;
    const std::string page = folder.Path() + "/run.html";
    TProcess listener({Vesk, "listen", "--port", "0", "--report", page});
    const std::string listening = listener.ReadErrLine();
    ASSERT_EQ(listening.rfind("vesk listen: listening on 127.0.0.1:", 0), 0u) << listening;
    const std::string port = std::to_string(std::stoi(listening.substr(listening.rfind(':') + 1)));
    const auto sent = RunProcess({Vesk, "load", "--port", port, "a", "b", "c"});
    ASSERT_EQ(sent.ExitCode, 0) << sent.Err;
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(listener.ReadOutLine().empty()) << i;
    listener.Signal(SIGTERM);
    const auto r = listener.Wait();
    EXPECT_EQ(r.ExitCode, 143) << r.Err;
    const std::string html = FileText(page);
    EXPECT_NE(html.find("data-figure=\"received\">3<"), std::string::npos) << html.substr(0, 600);
    EXPECT_EQ(html.substr(html.size() - 8), "</html>\n");
    EXPECT_EQ(PartsBeside(page), 0);
}

// A page that cannot be written fails the run, and says why.
TEST(CliPage, ThatCannotBeWrittenFailsTheRun) {
    const TTempFolder folder;
    const std::string page = folder.Path() + "/no/such/folder/run.html";
    const auto r =
        RunProcess({Vesk, "listen", "--port", "0", "--timeout", "0.01", "--report", page});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Err.find("vesk listen: --report " + page + ": No such file or directory\n"),
              std::string::npos)
        << r.Err;
}

class CliReport : public Cli {
protected:
    std::string Saved(const std::string& name, const std::string& text) {
        const std::string path = folder.Path() + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    TTempFolder folder;
};

// A listener's and a sender's saved lines make one page: on standard output, or in a file.
TEST_F(CliReport, MakesThePageOfASavedRun) {
    auto listened = RunProcess({Vesk, "listen", "--port", "0", "--timeout", "0.01", "--json"});
    ASSERT_EQ(listened.ExitCode, 0) << listened.Err;
    const auto loaded = RunProcess(
        {Vesk, "load", "--port", Port(), "--json", "--summary", "--interval", "0.5", "a", "b"});
    ASSERT_EQ(loaded.ExitCode, 0) << loaded.Err;
    EXPECT_EQ(DrainUpToMarker().size(), 2u);
    const std::string listener = Saved("listener.json", listened.Out),
                      sender = Saved("sender.json", loaded.Out);
    const auto out = RunProcess({Vesk, "report", listener, sender});
    EXPECT_EQ(out.ExitCode, 0) << out.Err;
    EXPECT_EQ(out.Err, "");
    EXPECT_NE(out.Out.find("data-figure=\"sent\">2<"), std::string::npos) << out.Out.substr(0, 800);
    EXPECT_NE(out.Out.find("data-sender=\"" + sender + "\""), std::string::npos);
    const std::string page = folder.Path() + "/page.html";
    const auto file = RunProcess({Vesk, "report", "-o", page, listener, "-"}, loaded.Out);
    EXPECT_EQ(file.ExitCode, 0) << file.Err;
    EXPECT_EQ(file.Out, "");
    EXPECT_EQ(file.Err, "vesk report: no verdict; the page is " + page + "\n");
    EXPECT_NE(FileText(page).find("data-sender=\"standard input\""), std::string::npos);
}

// The page's verdict is vesk report's status: 1 where the run it draws failed.
TEST_F(CliReport, ExitsAsTheVerdictItDraws) {
    const std::string list = Saved("list", "a@x\nb@x\n");
    const auto failed = RunProcess(
        {Vesk, "listen", "--port", "0", "--timeout", "0.01", "--json", "--expect", list});
    ASSERT_EQ(failed.ExitCode, CriteriaFailed) << failed.Err;
    const auto onFailed = RunProcess(
        {Vesk, "report", "-o", folder.Path() + "/failed.html", Saved("failed.json", failed.Out)});
    EXPECT_EQ(onFailed.ExitCode, CriteriaFailed) << onFailed.Err;
    EXPECT_EQ(onFailed.Err.rfind("vesk report: failed; the page is ", 0), 0u) << onFailed.Err;
    EXPECT_EQ(RunProcess({Vesk, "report", Saved("again.json", failed.Out)}).ExitCode,
              CriteriaFailed);

    TProcess listener({Vesk, "listen", "--port", "0", "--json", "--expect", list});
    const std::string listening = listener.ReadErrLine();
    const std::string port = listening.substr(listening.rfind(':') + 1);
    const auto sent = RunProcess({Vesk, "load", "--port", port, "a@x", "b@x"});
    ASSERT_EQ(sent.ExitCode, 0) << sent.Err;
    const auto passed = listener.Wait();
    ASSERT_EQ(passed.ExitCode, 0) << passed.Err;
    const auto onPassed = RunProcess({Vesk, "report", Saved("passed.json", passed.Out)});
    EXPECT_EQ(onPassed.ExitCode, 0) << onPassed.Err;
}

// A page named by a device or a link to one is written to the device, which stays as it is:
// no file is renamed over it.
TEST_F(CliReport, WritesToADeviceWhereItIs) {
    const std::string saved = Saved("run.json", "{\"kind\":\"totals\",\"sent\":1}\n");
    const std::string link = folder.Path() + "/page.html";
    std::filesystem::create_symlink("/dev/null", link);
    const auto r = RunProcess({Vesk, "report", "--output", link, saved});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    EXPECT_EQ(PartsBeside(link), 0);
    const std::string full = folder.Path() + "/full.html";
    std::filesystem::create_symlink("/dev/full", full);
    const auto failed = RunProcess({Vesk, "report", "--output", full, saved});
    EXPECT_EQ(failed.ExitCode, 1);
    EXPECT_EQ(failed.Err, "vesk report: " + full + ": No space left on device\n");
    EXPECT_TRUE(std::filesystem::is_symlink(full));
}

// Each file a run writes whole, with a link planted where its part used to be made: the link
// and what it names stay as they were, and the file is one of its own.
struct TPlantedCase {
    const char* Name;
    std::vector<std::string> Command;  // FILE: the file's path, SAVED: a run's saved lines
};
void PrintTo(const TPlantedCase& c, std::ostream* os) { *os << c.Name; }

class CliWholeFile : public CliReport, public ::testing::WithParamInterface<TPlantedCase> {};

TEST_P(CliWholeFile, FollowsNoLinkPlantedBesideIt) {
    const std::string file = folder.Path() + "/out.txt", victim = Saved("victim.txt", "secret");
    const std::string saved = Saved("run.json", "{\"kind\":\"totals\",\"sent\":1}\n");
    std::filesystem::create_symlink(victim, file + ".part");
    std::vector<std::string> command{Vesk};
    for (std::string word : GetParam().Command)
        command.push_back(word == "FILE" ? file : word == "SAVED" ? saved : word);
    const auto r = RunProcess(command);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(FileText(victim), "secret");
    EXPECT_FALSE(std::filesystem::is_symlink(file));
    EXPECT_FALSE(FileText(file).empty());
    EXPECT_EQ(std::filesystem::read_symlink(file + ".part"), victim);
    EXPECT_EQ(PartsBeside(file), 1);  // the planted one alone
}

INSTANTIATE_TEST_SUITE_P(
    Files, CliWholeFile,
    ::testing::Values(
        TPlantedCase{"ListenReady",
                     {"listen", "--port", "0", "--timeout", "0.01", "--ready", "FILE"}},
        TPlantedCase{"ListenReport",
                     {"listen", "--port", "0", "--timeout", "0.01", "--report", "FILE"}},
        TPlantedCase{"ReportOutput", {"report", "-o", "FILE", "SAVED"}}),
    [](const ::testing::TestParamInfo<TPlantedCase>& row) { return std::string(row.param.Name); });

// A pipe that no one reads, as the ready file, ends the run at its start rather than holding it
// past its timeout.
TEST_F(CliReport, APipeNoOneReadsIsRefusedAtOnce) {
    const std::string pipe = folder.Path() + "/ready";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const auto r = RunProcess({Vesk, "listen", "--port", "0", "--timeout", "60", "--ready", pipe});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Err.find("vesk listen: --ready " + pipe + ": a pipe that no one reads\n"),
              std::string::npos)
        << r.Err;
    EXPECT_NE(r.Err.find("vesk listen: 0 received"), std::string::npos) << r.Err;
}

// The page's file named among the files read is refused, and the file is as it was.
TEST_F(CliReport, AnOutputThatIsOneOfItsInputsIsRefused) {
    const std::string saved =
        Saved("saved.json", "{\"kind\":\"totals\",\"sent\":1,\"failed\":0}\n");
    const std::string before = FileText(saved);
    for (const std::string& output : {saved, folder.Path() + "/./saved.json"}) {
        const auto r = RunProcess({Vesk, "report", "-o", output, saved});
        EXPECT_EQ(r.ExitCode, 2);
        EXPECT_EQ(r.Err, "vesk report: --output " + output +
                             " is one of the files it reads; nothing was written\n");
        EXPECT_EQ(FileText(saved), before);
    }
}

// A file given twice, by its name or another way to it, is refused: its run would count twice.
TEST_F(CliReport, AFileGivenTwiceIsRefused) {
    const std::string saved =
        Saved("saved.json", "{\"kind\":\"totals\",\"sent\":1,\"failed\":0}\n");
    const std::string again = folder.Path() + "/./saved.json";
    const auto r = RunProcess({Vesk, "report", "-o", folder.Path() + "/page.html", saved, again});
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_EQ(r.Err, "vesk report: " + again + " is given twice; nothing was written\n");
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/page.html"));
}

// A line past the bound is refused wherever it ends: within the piece read, or past it.
TEST_F(CliReport, ALineJustPastTheBoundIsRefused) {
    const std::string line = std::string(R"({"kind":"totals","sent":1,"failed":0,"x":")") +
                             std::string((16 << 20) + 10, 'a') + "\"}\n";
    const std::string saved = Saved("long.json", line);
    const auto r = RunProcess({Vesk, "report", "-o", folder.Path() + "/page.html", saved});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Err, "vesk report: " + saved + ":1: a line too long to be one of vesk's\n");
}

// A run stopped while it wrote its last line: the page is made of the rest, and says so.
TEST_F(CliReport, ALastLineCutShortIsLeftOutAndSaid) {
    const std::string saved =
        Saved("cut.json", "{\"kind\":\"totals\",\"sent\":1,\"failed\":0}\n{\"kind\":\"inter");
    const std::string page = folder.Path() + "/page.html";
    const auto r = RunProcess({Vesk, "report", "-o", page, saved});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_NE(r.Err.find("vesk report: " + saved + ":2: the last line is cut short; left out\n"),
              std::string::npos)
        << r.Err;
    EXPECT_NE(FileText(page).find(":2: the last line is cut short"), std::string::npos);
}

struct TReportRefusal {
    const char* Name;
    std::string File;  // its text; empty for none at all
    std::string Err;   // after "vesk report: " and the file's path
};
void PrintTo(const TReportRefusal& row, std::ostream* os) { *os << row.Name; }
// A listener's lines whose missing objects and totals disagree are said to contradict each
// other, and not drawn as a verdict that passed above a list of missing lines.
TEST_F(CliReport, SaysALinesContradictionInPlaceOfAVerdict) {
    const std::string lines =
        "{\"kind\":\"run\",\"command\":\"vesk listen --expect l --json\",\"start_utc\":"
        "\"2027-01-05T10:00:00.000Z\"}\n"
        "{\"kind\":\"missing\",\"first_line\":2,\"last_line\":3,\"first_address\":\"b@x\","
        "\"last_address\":\"c@x\",\"count\":2}\n"
        "{\"kind\":\"totals\",\"received\":3,\"dropped\":0,\"unread\":0,\"expected\":3,"
        "\"distinct\":3,\"missing\":0,\"duplicates\":0,\"unknown\":0,\"malformed\":0,"
        "\"reordered\":0,\"sources\":1,\"start_utc\":\"2027-01-05T10:00:00.000Z\"}\n";
    const std::string page = folder.Path() + "/page.html";
    const auto r = RunProcess({Vesk, "report", "-o", page, Saved("listen.json", lines)});
    EXPECT_EQ(r.ExitCode, 1) << r.Err;
    const std::string said =
        "the listener's missing lines name 2 datagrams and its totals count 0 missing: the lines "
        "contradict each other";
    EXPECT_NE(r.Err.find("vesk report: " + said + "\n"), std::string::npos) << r.Err;
    const std::string html = FileText(page);
    EXPECT_NE(html.find("data-verdict=\"contradicted\""), std::string::npos);
    EXPECT_EQ(html.find("data-verdict=\"passed\""), std::string::npos);
    // on the page, its apostrophe as HTML writes it
    EXPECT_NE(html.find("the listener&#39;s missing lines name 2 datagrams"), std::string::npos);
}

// Shards by the thousand, as a scale-out run saves them, on three hosts or one: the page draws a
// handful of groups, not a line, a column and a table each, and stays small; the senders' sum
// is theirs exactly.
struct TShardsCase {
    const char* Name;
    int Shards, Hosts;
};
void PrintTo(const TShardsCase& c, std::ostream* os) { *os << c.Name; }

class CliReportShards : public CliReport, public ::testing::WithParamInterface<TShardsCase> {};

TEST_P(CliReportShards, AreGroupedOnASmallPage) {
    const TShardsCase& c = GetParam();
    std::string lines;
    for (int i = 0; i < c.Shards; ++i) {
        char start[32];
        std::snprintf(start, sizeof start, "2027-01-05T10:00:%02d.000Z", i % 60);
        lines +=
            std::string("{\"kind\":\"run\",\"command\":\"vesk load --json -\",\"start_utc\":\"") +
            start + "\",\"host\":\"host-" + std::to_string(i % c.Hosts) + "\"}\n";
        lines += std::string(
                     "{\"kind\":\"totals\",\"sent\":1000,\"failed\":1,\"refused\":0,"
                     "\"seconds\":1.000,\"rate\":1001.000,\"start_utc\":\"") +
                 start + "\"}\n";
    }
    const std::string page = folder.Path() + "/page.html";
    const auto r = RunProcess({Vesk, "report", "-o", page, Saved("shards.json", lines)});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    const std::string html = FileText(page);
    EXPECT_LE(html.size(), 5u << 20);
    EXPECT_NE(html.find("data-figure=\"sent\">" + std::to_string(1000LL * c.Shards) + "<"),
              std::string::npos);
    EXPECT_NE(html.find("data-figure=\"failed\">" + std::to_string(c.Shards) + "<"),
              std::string::npos);
    // a line a group, and their sum where there is more than one
    std::size_t drawn = 0;
    for (std::size_t at = html.find("<polyline class=\"sent "); at != std::string::npos;
         at = html.find("<polyline class=\"sent ", at + 1))
        ++drawn;
    EXPECT_EQ(drawn, std::size_t(c.Hosts > 1 ? c.Hosts + 1 : 1));
    if (c.Hosts > 1) {
        EXPECT_NE(html.find("host-1 ("), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CliReportShards,
                         ::testing::Values(TShardsCase{"ten_thousand_on_three_hosts", 10'000, 3},
                                           TShardsCase{"a_hundred_thousand_on_one", 100'000, 1}),
                         [](const auto& row) { return std::string(row.param.Name); });

class CliReportRefuses : public CliReport, public ::testing::WithParamInterface<TReportRefusal> {};

// What cannot be a run's saved lines is one line on standard error, exit 1 and no page.
TEST_P(CliReportRefuses, WhatIsNoRunsLines) {
    const TReportRefusal& c = GetParam();
    const std::string path =
        c.File.empty() ? folder.Path() + "/absent.json" : Saved("saved.json", c.File);
    const std::string page = folder.Path() + "/page.html";
    const auto r = RunProcess({Vesk, "report", "--output", page, path});
    EXPECT_EQ(r.ExitCode, 1);
    std::string err = c.Err;  // SELF: the file's own path
    if (const auto at = err.find("SELF"); at != std::string::npos) err.replace(at, 4, path);
    EXPECT_EQ(r.Err, "vesk report: " + path + err + "\n");
    EXPECT_FALSE(std::filesystem::exists(page));
    EXPECT_EQ(PartsBeside(page), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliReportRefuses,
    ::testing::Values(TReportRefusal{"NoSuchFile", "", ": No such file or directory"},
                      TReportRefusal{
                          "TextLines",
                          "{\"kind\":\"totals\",\"sent\":1}\nvesk load: 1 sent, 0 failed\n",
                          ":2: not a JSON object of vesk's"},
                      TReportRefusal{"TwoListeners",
                                     "{\"kind\":\"run\",\"command\":\"vesk listen\"}\n"
                                     "{\"kind\":\"totals\",\"received\":0}\n"
                                     "{\"kind\":\"run\",\"command\":\"vesk listen\"}\n",
                                     ":3: a second listener's run (" + std::string("SELF") +
                                         " has one): a page shows one listener"}),
    [](const auto& row) { return std::string(row.param.Name); });

}  // namespace
}  // namespace vesk::process
