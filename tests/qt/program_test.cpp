// Exit codes and the last-resort report, with the program run as a process.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <unistd.h>

#include "Process.h"
#include "TestNames.h"

namespace {

using vesk::support::RunProcess;

const std::string Driver = VESK_PROGRAM_DRIVER;
const std::vector<std::string> Offscreen = {"QT_QPA_PLATFORM=offscreen"};

// Closing the window ends the program with exit code 0, an error box before it or not.
struct TCloseCase {
    const char* Mode;
    const char* Out;  // what the driver saw on the way
};

void PrintTo(const TCloseCase& c, std::ostream* os) { *os << c.Mode; }

class ProgramCloses : public ::testing::TestWithParam<TCloseCase> {};

TEST_P(ProgramCloses, WithExitCodeZero) {
    const auto r = RunProcess({Driver, GetParam().Mode}, "", Offscreen);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, GetParam().Out);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ProgramCloses,
    ::testing::Values(TCloseCase{"close", ""},
                      TCloseCase{
                          "fail-then-close",
                          "box|VeskClientTest|Socket Error # 10057\\nSocket is not connected.\n"}),
    vesk::support::TValueName());

// Started with its standard descriptors closed, the program holds them open on /dev/null, so
// that the socket of a send never takes one and nothing the toolkit says goes out with it.
TEST(Program, HoldsItsStandardDescriptorsSoThatNoSocketTakesOne) {
    char report[] = "/tmp/vesk-descriptors.XXXXXX";
    const int fd = ::mkstemp(report);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const auto r =
        RunProcess({"/bin/bash", "-c", "exec \"$DRIVER\" descriptors <&- >&- 2>&-"}, "",
                   {Offscreen[0], "DRIVER=" + Driver, std::string("VESK_REPORT=") + report});
    std::ifstream in(report);
    const std::string seen(std::istreambuf_iterator<char>(in), {});
    ::unlink(report);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_TRUE(std::regex_match(seen, std::regex("0 /dev/null\n1 /dev/null\n2 /dev/null\n"
                                                  "(socket [3-9][0-9]*\n)+")))
        << seen;
}

TEST(Program, WindowShowsTheProgramIconAndItsOwnCaption) {
    const auto r = RunProcess({Driver, "icon"}, "", Offscreen);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_NE(r.Out.find("icon 16x16\n"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("icon 32x32\n"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("title Vesk Push Mail (Client Test)\n"), std::string::npos) << r.Out;
}

TEST(Program, TakesNoCommandLineOptionsOfTheToolkit) {
    const auto plain = RunProcess({Driver, "icon"}, "", Offscreen);
    const auto r =
        RunProcess({Driver, "icon", "-qwindowtitle", "Renamed", "-qwindowgeometry", "600x400+10+10",
                    "-geometry", "600x400+10+10", "-style", "windows", "-reverse"},
                   "", Offscreen);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_NE(r.Out.find("title Vesk Push Mail (Client Test)\n"), std::string::npos) << r.Out;
    EXPECT_EQ(r.Out, plain.Out);  // the same place and size as without them
}

TEST(Program, WithoutADisplaySaysSoInOneLineAndExitsWithOne) {
    const std::pair<std::string, std::string> cases[] = {
        {"DISPLAY", "VeskClientTest: no display to show the window on (DISPLAY is not set)\n"},
        {"DISPLAY=:65000",
         "VeskClientTest: cannot open the display \":65000\" to show the window on\n"},
    };
    for (const auto& [display, said] : cases) {
        const auto r =
            RunProcess({VESK_PROGRAM}, "", {display, "QT_QPA_PLATFORM", "WAYLAND_DISPLAY"});
        EXPECT_EQ(r.ExitCode, 1) << display;
        EXPECT_EQ(r.Err, said) << display;
        EXPECT_EQ(r.Out, "") << display;
    }
}

// The toolkit's edit menu and button texts follow the language the program started in.
TEST(Program, ToolkitTextsAreInTheUsersLanguage) {
    const std::vector<std::string> base = {"QT_QPA_PLATFORM=offscreen", "LC_ALL", "LC_MESSAGES",
                                           "LANGUAGE"};
    auto english = base, japanese = base;
    english.push_back("LANG=C.UTF-8");
    japanese.push_back("LANG=ja_JP.UTF-8");
    const auto en = RunProcess({Driver, "texts"}, "", english);
    const auto ja = RunProcess({Driver, "texts"}, "", japanese);
    ASSERT_EQ(en.ExitCode, 0) << en.Err;
    ASSERT_EQ(ja.ExitCode, 0) << ja.Err;
    EXPECT_NE(en.Out.find("menu &Undo\tCtrl+Z|&Redo"), std::string::npos) << en.Out;
    EXPECT_NE(en.Out.find("ok OK\n"), std::string::npos) << en.Out;
    EXPECT_NE(ja.Out.find("元に戻す"), std::string::npos) << ja.Out;
    EXPECT_NE(ja.Out.find("切り取り"), std::string::npos) << ja.Out;
    EXPECT_EQ(ja.Out.find("Undo"), std::string::npos) << ja.Out;
}

TEST(Program, FailedStartUpShowsTheLastResortBoxAndExitsWithOne) {
    const auto r = RunProcess({Driver, "startup-failure"}, "", Offscreen);
    EXPECT_EQ(r.ExitCode, 1) << r.Err;
    EXPECT_EQ(r.Out.find("window shown"), std::string::npos);
    // type, module file name, offset in it, the message and its full stop
    const std::regex expected(
        "last-resort\\|アプリケーション エラー\\|EIdSocketError がモジュール program_driver の "
        "[0-9A-F]{8} "
        "で発生しました。\\\\r\\\\nSocket Error # 10091\\\\r\\\\n\\.\n");
    EXPECT_TRUE(std::regex_match(r.Out, expected)) << r.Out;
}

}  // namespace
