#include <windows.h>

#include <csignal>

#include "Stop.h"

namespace vesk::cli::platform {
namespace {

// what Linux calls a hangup, for the console window closed: the same end and exit code
constexpr int Hangup = 1;

// the console's handler runs on a thread of its own
BOOL WINAPI OnControl(DWORD event) {
    if (event == CTRL_CLOSE_EVENT) {
        // the process ends when this returns: the run's own end, or the system's in 5 s
        Interrupted(Hangup);
        for (;;) Sleep(INFINITE);
    }
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    Interrupted(SIGINT);
    return TRUE;
}

void WriteTo(DWORD which, const TFixedText& text) {
    DWORD written = 0;
    if (text.Size() > 0)
        WriteFile(GetStdHandle(which), text.Data(), DWORD(text.Size()), &written, nullptr);
}

}  // namespace

void Catch() { SetConsoleCtrlHandler(OnControl, TRUE); }

void Release() { SetConsoleCtrlHandler(OnControl, FALSE); }

void SayLastWords(const TFixedText* toOutput, const TFixedText& toError) noexcept {
    if (toOutput) WriteTo(STD_OUTPUT_HANDLE, *toOutput);
    WriteTo(STD_ERROR_HANDLE, toError);
}

// a pipe or console says nothing of its room: a stop is not held up for a report, and the
// console's handler, on a thread of its own, cannot be held back
bool HoldSignals() noexcept { return false; }
void ReleaseSignals() noexcept {}
bool StopHeld() noexcept { return false; }
bool HasRoom(int) noexcept { return true; }
bool TakesWrites(int) noexcept { return false; }
void WaitForRoom(int) noexcept {}

void WaitForTheEnd() {
    for (;;) Sleep(INFINITE);  // the other thread is already leaving
}

void RemoveFile(const char* path) noexcept { DeleteFileA(path); }

void Exit(int code) { ExitProcess(UINT(code)); }

}  // namespace vesk::cli::platform
