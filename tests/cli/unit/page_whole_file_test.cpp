// A file written whole: under a fresh name beside it that nothing planted can redirect, then
// renamed; a pipe or a device where it is, never waiting for a reader that takes nothing; and
// nothing partial left when a signal ends the run meanwhile.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "console/Stop.h"
#include "page/WholeFile.h"
#include "TempFolder.h"

namespace vesk::cli {
namespace {

namespace fs = std::filesystem;
using support::TTempFolder;

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void Put(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// What stands beside the file before it is written, and must stand as it was after.
struct TPlanted {
    const char* Name;
    const char* At;  // beside page.html
    bool Link;       // a link to victim.txt, else a file of its own
};

void PrintTo(const TPlanted& p, std::ostream* os) { *os << p.Name; }

class WholeFileBeside : public ::testing::TestWithParam<TPlanted> {};

TEST_P(WholeFileBeside, IsWrittenUnderAFreshNameAndNothingPlantedIsFollowedOrTouched) {
    const TPlanted& planted = GetParam();
    const TTempFolder folder;
    const fs::path dir = folder.Path(), page = dir / "page.html", victim = dir / "victim.txt";
    Put(victim, "secret");
    if (planted.Link)
        fs::create_symlink("victim.txt", dir / planted.At);
    else
        Put(dir / planted.At, "planted");
    ASSERT_EQ(WriteWhole(page.string(), "<html>whole</html>"), 0);
    EXPECT_EQ(Read(page), "<html>whole</html>");
    EXPECT_FALSE(fs::is_symlink(page));
    EXPECT_EQ(Read(victim), "secret");
    EXPECT_EQ(planted.Link ? fs::read_symlink(dir / planted.At).string() : Read(dir / planted.At),
              planted.Link ? "victim.txt" : "planted");
    EXPECT_EQ(Names(dir), (std::set<std::string>{"page.html", "victim.txt", planted.At}));
    // made as any new file is, not for its owner alone
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(fs::status(page).permissions(), fs::perms(0666 & ~mask));
}

INSTANTIATE_TEST_SUITE_P(
    Planted, WholeFileBeside,
    ::testing::Values(TPlanted{"ALinkAtTheOldPartName", "page.html.part", true},
                      TPlanted{"AFileAtTheOldPartName", "page.html.part", false},
                      TPlanted{"ALinkAtAPartName", "page.html.part-AAAAAA", true}),
    [](const ::testing::TestParamInfo<TPlanted>& row) { return std::string(row.param.Name); });

TEST(WholeFile, TakesTheNameOfWhatWasThereAndLeavesNothingWhereItCannot) {
    const TTempFolder folder;
    const fs::path dir = folder.Path(), page = dir / "page.html";
    fs::create_symlink("elsewhere.html", page);
    Put(dir / "elsewhere.html", "kept");
    ASSERT_EQ(WriteWhole(page.string(), "new"), 0);
    // the link is replaced by the page, and what it named is left as it was
    EXPECT_FALSE(fs::is_symlink(page));
    EXPECT_EQ(Read(page), "new");
    EXPECT_EQ(Read(dir / "elsewhere.html"), "kept");
    EXPECT_EQ(WriteWhole((dir / "no-such-folder" / "page.html").string(), "x"), ENOENT);
    EXPECT_EQ(Names(dir), (std::set<std::string>{"page.html", "elsewhere.html"}));
}

TEST(WholeFile, IsWrittenIntoADeviceWhereItIs) {
    const TTempFolder folder;
    const fs::path null = fs::path(folder.Path()) / "null";
    fs::create_symlink("/dev/null", null);
    ASSERT_EQ(WriteWhole(null.string(), "gone"), 0);
    EXPECT_TRUE(fs::is_symlink(null));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_EQ(Names(folder.Path()), (std::set<std::string>{"null"}));
}

TEST(WholeFile, NeverWaitsForAPipesReader) {
    const TTempFolder folder;
    const fs::path pipe = fs::path(folder.Path()) / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // no one reads it: refused at once
    EXPECT_EQ(WriteWhole(pipe.string(), "127.0.0.1:44023\n"), ENXIO);
    EXPECT_EQ(WhyNotWritten(ENXIO), "a pipe that no one reads");
    // a reader that reads gets it all
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(WriteWhole(pipe.string(), "127.0.0.1:44023\n"), 0);
    char got[64] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 16);
    EXPECT_STREQ(got, "127.0.0.1:44023\n");
    // one that holds it open and takes nothing: given up once the pipe is full and stays so
    EXPECT_EQ(WriteWhole(pipe.string(), std::string(1 << 20, 'x')), ETIMEDOUT);
    ::close(reader);
}

// The last words of a run that has nothing to say.
struct TQuiet final : TLastWords {
    void Say(TFixedText&, TFixedText&, bool) const noexcept override {}
    void SayOutputLost(TFixedText&) const noexcept override {}
};

TEST(WholeFile, ASignalThatEndsTheRunWhileItIsMadeRemovesIt) {
    const TTempFolder folder;
    const std::string part = folder.Path() + "/page.html.part-123456";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const TQuiet quiet;
        const TStopOnSignal stop(quiet, TStopOnSignal::TEnding::InTheRunsFlow);
        Put(part, "half a pa");
        const TFileInTheMaking making(part.c_str());
        ::raise(SIGTERM);  // the run's own to act on
        ::raise(SIGTERM);  // the end, at once
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    EXPECT_FALSE(fs::exists(part));
}

}  // namespace
}  // namespace vesk::cli
