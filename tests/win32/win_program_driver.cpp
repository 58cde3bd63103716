// The native program as a process, driven from inside: each mode plays one way a session
// goes, and the exit code is the program's own.
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "sending/Failures.h"
#include "texts/Utf.h"
#include "UnstartableLayer.h"
#include "win32/Unit1.h"
#include "win32/VeskClientTest.h"

using namespace vesk;

namespace {

// Writes one box as one line, what|caption|text. CR and LF come out as the visible letters \r and
// \n, so a text of several lines stays on one. Going byte by byte is sound in UTF-8, where neither
// value occurs inside a longer character.
void Print(const char* what, const std::u16string& caption, const std::u16string& text) {
    std::string escaped;
    for (char c : Utf16ToUtf8(text)) {
        if (c == '\r')
            escaped += "\\r";
        else if (c == '\n')
            escaped += "\\n";
        else
            escaped += c;
    }
    std::printf("%s|%s|%s\n", what, Utf16ToUtf8(caption).c_str(), escaped.c_str());
    // Output to a pipe is buffered in blocks; flushing puts the line out at once.
    std::fflush(stdout);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // Without an argument the driver just opens the window and closes it.
    const std::wstring mode = argc > 1 ? argv[1] : L"close";
    HINSTANCE instance = GetModuleHandleW(nullptr);
    // Printing takes the place of a box, so no one has to dismiss it and the run goes on by
    // itself.
    win32::SetErrorBoxHook(
        [](HWND, const std::u16string& c, const std::u16string& t) { Print("box", c, t); });
    const auto lastResort = [](HWND, const std::u16string& c, const std::u16string& t) {
        Print("last-resort", c, t);
    };
    if (mode == L"startup-failure") {
        support::TUnstartableLayer layer;
        // The callback's line tells the test whether start-up got as far as the window.
        return win32::RunProgram(instance, SW_SHOWNORMAL, layer, lastResort,
                                 [](win32::TForm1&) { std::puts("window shown"); });
    }
    const int show = mode == L"maximised"   ? SW_SHOWMAXIMIZED
                     : mode == L"minimised" ? SW_SHOWMINNOACTIVE
                                            : SW_SHOWNORMAL;
    return win32::RunProgram(
        instance, show, SystemSocketLayer(), lastResort, [mode](win32::TForm1& form) {
            if (mode == L"maximised") std::printf("zoomed=%d\n", IsZoomed(form.Handle) ? 1 : 0);
            if (mode == L"minimised")
                std::printf("iconic=%d foreground=%d active=%d\n", IsIconic(form.Handle) ? 1 : 0,
                            GetForegroundWindow() == form.Handle ? 1 : 0,
                            GetActiveWindow() == form.Handle ? 1 : 0);
            if (mode == L"fail-then-close" || mode == L"fail-then-end-session") {
                SetWindowTextW(form.LabeledEdit1.Edit, L"you@example.com");
                // Port 0 makes the send fail. The click is posted ahead of the closing messages
                // below, so the error box comes before the end.
                SetWindowTextW(form.LabeledEdit3.Edit, L"0");
                PostMessageW(form.Button1, BM_CLICK, 0, 0);
            }
            if (mode == L"end-session" || mode == L"fail-then-end-session") {
                // as Windows asks at log-off, and then ends the session; a program that stays
                // meets the quit request with 7 behind it
                std::printf("agreed=%d\n", int(SendMessageW(form.Handle, WM_QUERYENDSESSION, 0,
                                                            ENDSESSION_LOGOFF)));
                std::fflush(stdout);
                PostMessageW(form.Handle, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
                // The quit request is delivered after the posted messages, so WM_ENDSESSION is
                // handled first and exit code 7 means that it didn't end the program.
                PostQuitMessage(7);
                // Leaves out the WM_CLOSE below, which would end the program by itself and hide a
                // missed WM_ENDSESSION.
                return;
            }
            std::fflush(stdout);
            PostMessageW(form.Handle, WM_CLOSE, 0, 0);
        });
}
