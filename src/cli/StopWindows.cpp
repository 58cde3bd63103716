/*
 * Ends a run on Ctrl+C or Ctrl+Break with its last words and exit code 130 (128 + SIGINT).
 * OnControl records the request in Pending and leaves at once if the run is inside a TMayWait;
 * otherwise the run leaves by itself at its next StopIfRequested or TMayWait.
 */
#include <windows.h>

#include <atomic>
#include <csignal>

#include "Stop.h"

namespace vesk::cli {
namespace {

// the console's handler runs on a thread of its own, so the run and it meet in atomics only
std::atomic<int> Pending{0};
std::atomic<int> Waiting{0};
std::atomic<int> WritingTo{-1};
std::atomic<int> Leaving{0};
const TLastWords* Words = nullptr;

void WriteTo(DWORD which, const TFixedText& text) {
    DWORD written = 0;
    if (text.Size() > 0)
        WriteFile(GetStdHandle(which), text.Data(), DWORD(text.Size()), &written, nullptr);
}

[[noreturn]] void Leave(int signal) {
    // Both threads can get here; exchange gives 0 to the first alone, so the last words are
    // written once.
    if (Leaving.exchange(1) != 0) {
        for (;;) Sleep(INFINITE);  // the other thread is already leaving
    }
    TFixedText out, err;
    if (Words) Words->Say(out, err);
    if (WritingTo != 1) WriteTo(STD_OUTPUT_HANDLE, out);
    WriteTo(STD_ERROR_HANDLE, err);
    ExitProcess(UINT(128 + signal));
}

BOOL WINAPI OnControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    Pending = SIGINT;
    if (Waiting) Leave(SIGINT);
    // TRUE keeps the default handler from ending the process before the run reaches a stopping
    // point.
    return TRUE;
}

}  // namespace

TStopOnSignal::TStopOnSignal(const TLastWords& words) {
    Words = &words;
    SetConsoleCtrlHandler(OnControl, TRUE);
}

TStopOnSignal::~TStopOnSignal() {
    SetConsoleCtrlHandler(OnControl, FALSE);
    Words = nullptr;
}

int TStopOnSignal::Requested() noexcept { return Pending; }

void TStopOnSignal::StopIfRequested() noexcept {
    if (const int signal = Pending) Leave(signal);
}

TMayWait::TMayWait(int writing) noexcept {
    WritingTo = writing;
    // Set before Pending is read, while OnControl sets Pending before it reads Waiting: whichever
    // comes second sees the other, so no request is missed.
    Waiting = 1;
    if (const int signal = Pending) Leave(signal);
}

TMayWait::~TMayWait() {
    Waiting = 0;
    WritingTo = -1;
}

}  // namespace vesk::cli
