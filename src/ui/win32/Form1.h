// The native Windows main window, over the same send request and design data as every
// other front end.
#pragma once

#include <memory>

#include <windows.h>

#include <functional>

#include "ErrorText.h"

#include "AnsiText.h"
#include "DesignData.h"
#include "IdUDPClient.h"
#include "SendRequest.h"

namespace vesk::win32 {

struct TLabeledEdit {
    HWND Edit = nullptr;
    HWND EditLabel = nullptr;
};

class TForm1 {
public:
    TForm1(HINSTANCE instance, const TAnsiConverter& codePage, TSocketLayer& layer);
    ~TForm1();
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    HWND Handle = nullptr;
    TIdUDPClient IdUDPClient1;
    HWND Button1 = nullptr;
    TLabeledEdit LabeledEdit1;  // mail address
    TLabeledEdit LabeledEdit2;  // host
    TLabeledEdit LabeledEdit3;  // port

    void Button1Click(HWND sender);
    // The alert sound of a blank address or host; replaceable for tests.
    std::function<void()> Alert;

    // First showing: placed in the middle of the work area, in the launcher's show state.
    void Show(int showCommand);
    // Keys the window handles before the dialog manager: Enter and the arrows on the button.
    bool PreTranslate(const MSG& message);
    // The dialog manager's turn with a message; true when it took it.
    bool DialogMessage(MSG& message);

    const design::TLayout& Layout() const { return fLayout; }

private:
    class TFields;
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l);
    LRESULT Handle_(UINT message, WPARAM w, LPARAM l);
    void CreateControls(HINSTANCE instance);
    void FitToScreen();
    static void FocusField(HWND edit);

    const TAnsiConverter& fCodePage;
    std::unique_ptr<TFields> fFields;
    HFONT fFont = nullptr;
    HWND fFocusWhenInactive = nullptr;
    design::TLayout fLayout;
};

// Runs the message loop until the window is closed; gives the exit code.
int RunMessageLoop(TForm1& form);
// Handles every message waiting now, as the loop would, and returns.
void PumpMessages(TForm1& form);

using TErrorBoxHook = std::function<void(HWND owner, const std::u16string& caption, const std::u16string& text)>;
void SetErrorBoxHook(TErrorBoxHook hook);
void ShowFailure(std::exception_ptr failure);

template <typename F>
void Guarded(F&& handler) noexcept {
    RunGuarded(std::forward<F>(handler), ShowFailure);
}

// The program: start-up, the loop, the last-resort box; gives the exit code.
int RunProgram(HINSTANCE instance, int showCommand, TSocketLayer& layer, TErrorBoxHook lastResort = {},
               std::function<void(TForm1&)> running = {});

}  // namespace vesk::win32
