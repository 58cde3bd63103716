#include <windows.h>

#include <atomic>
#include <csignal>

#include "console/Stop.h"

namespace vesk::cli::platform {
namespace {

// what Linux calls a hangup, for the console window closed: the same end and exit code
constexpr int Hangup = 1;

std::atomic<bool> Ticking{false};

// the console's handler runs on a thread of its own
BOOL WINAPI OnControl(DWORD event) {
    if (event == CTRL_CLOSE_EVENT) {
        // the process ends when this returns: the run's own end, or the system's in 5 s
        Interrupted(Hangup);
        for (;;) Sleep(INFINITE);
    }
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    Interrupted(SIGINT);
    // the first of a run that ends in its own flow: this thread keeps the grace's time
    while (Ticking) {
        Sleep(1000);
        GraceTick();
    }
    return TRUE;
}

bool WriteTo(DWORD which, const TFixedText& text) {
    DWORD written = 0;
    if (text.Size() == 0) return true;
    return WriteFile(GetStdHandle(which), text.Data(), DWORD(text.Size()), &written, nullptr) &&
           written == text.Size();
}

}  // namespace

void Catch() { SetConsoleCtrlHandler(OnControl, TRUE); }

void Release() {
    Ticking = false;
    SetConsoleCtrlHandler(OnControl, FALSE);
}

void StartGrace() noexcept { Ticking = true; }

void SayLastWords(const TFixedText* toOutput, const TFixedText& toError,
                  const TFixedText& ifOutputLost) noexcept {
    const bool whole = toOutput && WriteTo(STD_OUTPUT_HANDLE, *toOutput);
    WriteTo(STD_ERROR_HANDLE, toError);
    if (!whole) WriteTo(STD_ERROR_HANDLE, ifOutputLost);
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
