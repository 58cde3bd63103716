// Exit codes, show states and the last-resort report of the native program, as processes.
#include <gtest/gtest.h>
#include <windows.h>

#include <regex>
#include <string>

#include "Process.h"
#include "texts/Utf.h"

namespace {

// The driver is looked for beside the test program: C:\b\test.exe gives
// C:\b\win_program_driver.exe. With no separator in the path, npos + 1 is 0 and the bare file name
// is left.
std::string DriverPath() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::string path = vesk::Utf16ToUtf8(reinterpret_cast<const char16_t*>(self));
    return path.substr(0, path.find_last_of("\\/") + 1) + "win_program_driver.exe";
}

vesk::support::TProcessResult RunDriver(const std::string& mode) {
    return vesk::support::RunProcess({DriverPath(), mode});
}

TEST(WinProgram, ClosingTheWindowExitsWithZero) {
    const auto r = RunDriver("close");
    EXPECT_EQ(r.ExitCode, 0) << r.Out;
}

TEST(WinProgram, ClosingRightAfterAnErrorBoxExitsWithZero) {
    const auto r = RunDriver("fail-then-close");
    EXPECT_EQ(r.ExitCode, 0) << r.Out;
    // Position 0 means that the box line is the first output. The error number is left open.
    EXPECT_EQ(r.Out.find("box|VeskClientTest|Socket Error # "), 0u) << r.Out;
}

// Logging off: the program agrees to end, and leaves with 0 when the session ends, after an
// error box too.
TEST(WinProgram, TheSessionsEndIsAgreedToAndEndsTheProgramWithZero) {
    for (const char* mode : {"end-session", "fail-then-end-session"}) {
        const auto r = RunDriver(mode);
        // The driver queues a quit with 7 behind the session's end, so 0 shows that the program
        // left by its own way.
        EXPECT_EQ(r.ExitCode, 0) << mode << ": " << r.Out;
        EXPECT_NE(r.Out.find("agreed=1"), std::string::npos) << mode << ": " << r.Out;
    }
}

TEST(WinProgram, ShowStatesOfTheLauncher) {
    const auto maximised = RunDriver("maximised");
    EXPECT_EQ(maximised.ExitCode, 0);
    EXPECT_NE(maximised.Out.find("zoomed=1"), std::string::npos) << maximised.Out;
    const auto minimised = RunDriver("minimised");
    EXPECT_EQ(minimised.ExitCode, 0);
    // Started minimised, the window must not take the foreground or become active either.
    EXPECT_NE(minimised.Out.find("iconic=1 foreground=0 active=0"), std::string::npos)
        << minimised.Out;
}

TEST(WinProgram, FailedStartUpShowsTheLastResortBoxAndExitsWithOne) {
    const auto r = RunDriver("startup-failure");
    EXPECT_EQ(r.ExitCode, 1) << r.Out;
    EXPECT_EQ(r.Out.find("window shown"), std::string::npos);
    // The address is any eight upper-case hex digits. The doubled backslashes match the letters \r
    // and \n as the driver prints them, while the last \r?\n is the real line end. regex_match
    // covers the whole output, so an extra line fails.
    const std::regex expected(
        "last-resort\\|アプリケーション エラー\\|EIdSocketError がモジュール "
        "win_program_driver\\.exe の [0-9A-F]{8} "
        "で発生しました。\\\\r\\\\nSocket Error # 10091\\\\r\\\\n\\.\r?\n");
    EXPECT_TRUE(std::regex_match(r.Out, expected)) << r.Out;
}

}  // namespace
