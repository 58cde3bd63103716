// The page of a run as the user gets it: vesk listen --report when a signal ends the run or the
// page cannot be written, and vesk report from the files a run saved, or refusing them.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CliProcess.h"

namespace vesk::process {
namespace {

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
    EXPECT_FALSE(std::filesystem::exists(page + ".part"));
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
    EXPECT_FALSE(std::filesystem::exists(link + ".part"));
    const std::string full = folder.Path() + "/full.html";
    std::filesystem::create_symlink("/dev/full", full);
    const auto failed = RunProcess({Vesk, "report", "--output", full, saved});
    EXPECT_EQ(failed.ExitCode, 1);
    EXPECT_EQ(failed.Err, "vesk report: " + full + ": No space left on device\n");
    EXPECT_TRUE(std::filesystem::is_symlink(full));
}

struct TReportRefusal {
    const char* Name;
    std::string File;  // its text; empty for none at all
    std::string Err;   // after "vesk report: " and the file's path
};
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
    EXPECT_FALSE(std::filesystem::exists(page + ".part"));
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
