// The native Windows main window, over the same send request and design data as every
// other front end.
#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <memory>
#include <type_traits>

#include "design/DesignData.h"
#include "sending/IdUDPClient.h"
#include "sending/SendRequest.h"
#include "texts/AnsiText.h"

namespace vesk::win32 {

// A GDI font that deletes itself.
struct TDeleteFont {
    void operator()(HFONT font) const { DeleteObject(font); }
};
using TFont = std::unique_ptr<std::remove_pointer_t<HFONT>, TDeleteFont>;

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
    // Keys the window handles before the dialog manager: Enter, the arrows and the access
    // keys on the button.
    bool PreTranslate(const MSG& message);
    // The dialog manager's turn with a message; true when it took it.
    bool DialogMessage(MSG& message);

    const design::TLayout& Layout() const { return fLayout; }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l);
    // One message for the window, once WindowProc has found it.
    LRESULT HandleMessage(UINT message, WPARAM w, LPARAM l);
    void CreateControls(HINSTANCE instance);
    void FitToScreen();
    static void FocusField(HWND edit);

    const TAnsiConverter& fCodePage;
    std::unique_ptr<TFieldTexts> fFields;
    std::array<HWND, 4> fControls{};  // in tab order
    std::array<HWND, 4> fLabels{};    // the same places; none for the button
    TFont fFont;
    HWND fFocusWhenInactive = nullptr;
    design::TLayout fLayout;
};

}  // namespace vesk::win32
