// Exit codes, show states and the last-resort report of the native program, as processes.
#include <gtest/gtest.h>
#include <windows.h>

#include <regex>
#include <string>

namespace {

// Runs a separate driver executable once per scenario and judges it from outside, by its exit code
// and by the text it prints. Each test passes a mode word to RunDriver, which starts the process
// with stdout and stderr on one pipe, drains that pipe, then collects the exit code into a
// TResult. The tests match exact substrings or a pattern, so the driver's output format is part of
// the contract.
struct TResult {
    DWORD ExitCode = 0;
    std::string Out;
};

// The driver must sit beside the test binary: C:\t\a.exe gives C:\t\win_program_driver.exe. With
// no separator, npos + 1 wraps to 0 and the bare file name remains.
std::wstring DriverPath() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = self;
    return path.substr(0, path.find_last_of(L"\\/") + 1) + L"win_program_driver.exe";
}

TResult RunDriver(const std::wstring& mode) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd, writeEnd;
    CreatePipe(&readEnd, &writeEnd, &inherit, 0);
    // Keeps the read end out of the child, which should inherit only the write end.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    // CreateProcessW may write to its command line, hence a mutable string; the quotes protect
    // paths with spaces.
    std::wstring command = L"\"" + DriverPath() + L"\" " + mode;
    TResult result;
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        // Differs from the 0 and 1 the tests expect, so a failed launch cannot pass.
        result.ExitCode = 9999;
        return result;
    }
    // While the parent holds a write handle, ReadFile would never see the end of the pipe.
    CloseHandle(writeEnd);
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) result.Out.append(buffer, got);
    // Waiting comes after draining, since a child blocked on a full pipe could not exit.
    WaitForSingleObject(process.hProcess, 60000);
    GetExitCodeProcess(process.hProcess, &result.ExitCode);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    CloseHandle(readEnd);
    return result;
}

TEST(WinProgram, ClosingTheWindowExitsWithZero) {
    const auto r = RunDriver(L"close");
    EXPECT_EQ(r.ExitCode, 0u) << r.Out;
}

TEST(WinProgram, ClosingRightAfterAnErrorBoxExitsWithZero) {
    const auto r = RunDriver(L"fail-then-close");
    EXPECT_EQ(r.ExitCode, 0u) << r.Out;
    // Position 0 means the box report must be the first output.
    EXPECT_EQ(r.Out.find("box|VeskClientTest|Socket Error # "), 0u) << r.Out;
}

TEST(WinProgram, ShowStatesOfTheLauncher) {
    const auto maximised = RunDriver(L"maximised");
    EXPECT_EQ(maximised.ExitCode, 0u);
    EXPECT_NE(maximised.Out.find("zoomed=1"), std::string::npos) << maximised.Out;
    const auto minimised = RunDriver(L"minimised");
    EXPECT_EQ(minimised.ExitCode, 0u);
    EXPECT_NE(minimised.Out.find("iconic=1 foreground=0 active=0"), std::string::npos) << minimised.Out;
}

TEST(WinProgram, FailedStartUpShowsTheLastResortBoxAndExitsWithOne) {
    const auto r = RunDriver(L"startup-failure");
    EXPECT_EQ(r.ExitCode, 1u) << r.Out;
    EXPECT_EQ(r.Out.find("window shown"), std::string::npos);
    // The driver prints line breaks as literal \r\n text, hence the doubled escapes; only the
    // eight-digit address may vary.
    const std::regex expected(
        "last-resort\\|アプリケーション エラー\\|EIdSocketError がモジュール win_program_driver\\.exe の [0-9A-F]{8} "
        "で発生しました。\\\\r\\\\nSocket Error # 10091\\\\r\\\\n\\.\r?\n");
    EXPECT_TRUE(std::regex_match(r.Out, expected)) << r.Out;
}

}  // namespace
