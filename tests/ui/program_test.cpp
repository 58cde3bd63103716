// Exit codes and the last-resort report, with the program run as a process.
#include <gtest/gtest.h>

#include <regex>

#include "Process.h"

namespace {

using vesk::testing::RunProcess;

const std::string Driver = VESK_PROGRAM_DRIVER;
// Qt's offscreen platform lets the window run on a machine with no display.
const std::vector<std::string> Offscreen = {"QT_QPA_PLATFORM=offscreen"};

TEST(Program, ClosingTheWindowExitsWithZero) {
    const auto r = RunProcess({Driver, "close"}, "", Offscreen);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    // The driver prints a record for an error box or a last-resort report, so empty output means
    // neither came up.
    EXPECT_EQ(r.Out, "");
}

TEST(Program, WindowShowsTheProgramIconAndItsOwnCaption) {
    const auto r = RunProcess({Driver, "icon"}, "", Offscreen);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_NE(r.Out.find("icon 16x16\n"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("icon 32x32\n"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("title Vesk Push Mail (Client Test)\n"), std::string::npos) << r.Out;
}

TEST(Program, ClosingRightAfterAnErrorBoxExitsWithZero) {
    const auto r = RunProcess({Driver, "fail-then-close"}, "", Offscreen);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    // The doubled backslash stands for the two characters the driver writes in place of a line
    // break; the last \n is a real one.
    EXPECT_EQ(r.Out, "box|VeskClientTest|Socket Error # 10057\\nSocket is not connected.\n");
}

TEST(Program, FailedStartUpShowsTheLastResortBoxAndExitsWithOne) {
    const auto r = RunProcess({Driver, "startup-failure"}, "", Offscreen);
    EXPECT_EQ(r.ExitCode, 1) << r.Err;
    // The driver prints this text from its window callback, so its absence shows that start-up
    // failed before that point.
    EXPECT_EQ(r.Out.find("window shown"), std::string::npos);
    // type, module file name, offset in it, the message and its full stop
    const std::regex expected(
        "last-resort\\|アプリケーション エラー\\|EIdSocketError がモジュール program_driver の [0-9A-F]{8} "
        "で発生しました。\\\\r\\\\nSocket Error # 10091\\\\r\\\\n\\.\n");
    // The whole output has to match, so a second report or stray text fails too. In the pattern
    // four backslashes and r stand for a printed backslash and r.
    EXPECT_TRUE(std::regex_match(r.Out, expected)) << r.Out;
}

}  // namespace
