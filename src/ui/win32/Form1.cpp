/*
 * Builds and runs the main window straight on the Windows API. RunProgram creates the form, shows
 * it and enters the message loop, where each message is offered to PreTranslate, then to the
 * dialog manager, and otherwise dispatched. WindowProc finds the form through the window's user
 * data. A button press, by mouse or key, ends in Button1Click, which passes the field texts, the
 * UDP client and the code page to RunSendRequest; it runs under Guarded, with ShowFailure to
 * display its exceptions.
 */
#include "Form1.h"

#include <commctrl.h>

#include <cmath>
#include <memory>

#include "ErrorText.h"

namespace vesk::win32 {
namespace {

constexpr wchar_t WindowClass[] = L"TForm1";
constexpr int Button1Id = 100;  // not IDOK: Enter in a field must not press it

// On Windows wchar_t is 16 bits wide, as char16_t is, so only the pointer is recast; nothing is
// copied and the text must live through the call.
const wchar_t* W(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

// The buffer has one place more than the reported length because GetWindowTextW also writes a
// terminating null. For "abc" the length is 3, the buffer 4 and the copied count 3, so the resize
// drops the null; an empty field gives an empty string.
std::u16string WindowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
    const int got = GetWindowTextW(window, reinterpret_cast<wchar_t*>(text.data()), length + 1);
    text.resize(static_cast<std::size_t>(got));
    return text;
}

TErrorBoxHook& Hook() {
    static TErrorBoxHook hook;
    return hook;
}

const wchar_t ErrorCaption[] = L"VeskClientTest";

}  // namespace

// Reads the edit controls afresh at each call instead of keeping texts. It can therefore be built
// in the form's initializer list, before the controls exist, as long as no text is asked for until
// CreateControls has run.
class TForm1::TFields : public TFieldTexts {
public:
    explicit TFields(const TForm1& form) : fForm(form) {}
    std::u16string MailText() const override { return WindowText(fForm.LabeledEdit1.Edit); }
    std::u16string HostText() const override { return WindowText(fForm.LabeledEdit2.Edit); }
    std::u16string PortText() const override { return WindowText(fForm.LabeledEdit3.Edit); }

private:
    const TForm1& fForm;
};

TForm1::TForm1(HINSTANCE instance, const TAnsiConverter& codePage, TSocketLayer& layer)
    : IdUDPClient1(layer),
      Alert([] { MessageBeep(MB_OK); }),
      fCodePage(codePage),
      fFields(std::make_unique<TFields>(*this)) {
    IdUDPClient1.SetHost(u"127.0.0.1");
    IdUDPClient1.SetPort(44023);

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    if (!GetClassInfoExW(instance, WindowClass, &wc)) {
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &TForm1::WindowProc;
        wc.hInstance = instance;
        wc.hIcon = LoadIconW(instance, L"MAINICON");
        wc.hIconSm = static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                   GetSystemMetrics(SM_CYSMICON), 0));
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = WindowClass;
        RegisterClassExW(&wc);
    }
    const design::TFormDesign& d = design::Form1Design();
    // WindowProc runs before this call returns: the last argument reaches it in WM_NCCREATE, where
    // it sets Handle. The 100 by 100 size is provisional, since FitToScreen sizes the window once
    // its layout is known.
    Handle = CreateWindowExW(WS_EX_CONTROLPARENT, WindowClass, W(d.Caption),
                             WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN, CW_USEDEFAULT,
                             CW_USEDEFAULT, 100, 100, nullptr, nullptr, instance, this);
    CreateControls(instance);
    FitToScreen();
}

TForm1::~TForm1() {
    if (Handle && IsWindow(Handle)) {
        // With the user data cleared, the messages DestroyWindow sends go to DefWindowProcW and
        // not to a form in destruction, so WM_DESTROY posts no WM_QUIT either. After a normal
        // close the window is already gone and IsWindow skips this.
        SetWindowLongPtrW(Handle, GWLP_USERDATA, 0);
        DestroyWindow(Handle);
    }
    // WM_SETFONT does not give a control ownership of the font, so the form deletes it, and only
    // after the controls that used it are gone.
    if (fFont) DeleteObject(fFont);
}

void TForm1::CreateControls(HINSTANCE instance) {
    // Child order makes the dialog manager's tab order and ties each label's access key to
    // the field after it.
    const auto makeField = [&](TLabeledEdit& field, const char* name) {
        const design::TControl& c = design::ControlNamed(name);
        field.EditLabel = CreateWindowExW(0, L"STATIC", W(c.LabelCaption), WS_CHILD | WS_VISIBLE | SS_LEFT,
                                          c.LabelBounds.Left, c.LabelBounds.Top, c.LabelBounds.Width,
                                          c.LabelBounds.Height, Handle, nullptr, instance, nullptr);
        DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;
        if (c.Alignment == design::TAlignment::Right) style |= ES_RIGHT;
        if (c.NumbersOnly) style |= ES_NUMBER;
        field.Edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", W(c.Text), style, c.Bounds.Left, c.Bounds.Top,
                                     c.Bounds.Width, c.Bounds.Height, Handle, nullptr, instance, nullptr);
        SendMessageW(field.Edit, EM_SETLIMITTEXT, 0, 0);
    };
    makeField(LabeledEdit2, "LabeledEdit2");
    makeField(LabeledEdit3, "LabeledEdit3");
    makeField(LabeledEdit1, "LabeledEdit1");
    const design::TControl& b = design::ControlNamed("Button1");
    Button1 = CreateWindowExW(0, L"BUTTON", W(b.Text), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                              b.Bounds.Left, b.Bounds.Top, b.Bounds.Width, b.Bounds.Height, Handle,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(Button1Id)), instance, nullptr);
}

// Measures text in candidate fonts, lets FitLayout choose sizes for the screen's dpi, then applies
// the result to the window and its controls. The controls must exist already, so the constructor
// calls this after CreateControls.
void TForm1::FitToScreen() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    const auto makeFont = [&](int pixelHeight) {
        return CreateFontW(-pixelHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                           reinterpret_cast<const wchar_t*>(u"Tahoma"));
    };
    fLayout = design::FitLayout(
        dpi,
        [&](int pixelHeight) {
            HFONT f = makeFont(pixelHeight);
            HGDIOBJ old = SelectObject(screen, f);
            SIZE size{};
            GetTextExtentPoint32W(screen, L"0", 1, &size);
            // The old font is selected back first, because a font must not be deleted while a
            // device context has it selected.
            SelectObject(screen, old);
            DeleteObject(f);
            return int(size.cy);
        },
        [&](const std::u16string& caption, int pixelHeight) {
            HFONT f = makeFont(pixelHeight);
            HGDIOBJ old = SelectObject(screen, f);
            SIZE size{};
            GetTextExtentPoint32W(screen, W(caption.c_str()), int(caption.size()), &size);
            SelectObject(screen, old);
            DeleteObject(f);
            return design::TTextSize{int(size.cx), int(size.cy)};
        });
    fFont = makeFont(fLayout.FontPixelHeight);
    ReleaseDC(nullptr, screen);

    // The layout gives the client area, but SetWindowPos wants the outer size. With a frame of 3
    // and a caption of 20, a client of 300 by 200 becomes the rectangle -3, -23, 303, 203, hence
    // 306 by 226.
    RECT outer{0, 0, fLayout.ClientWidth, fLayout.ClientHeight};
    AdjustWindowRectEx(&outer, DWORD(GetWindowLongPtrW(Handle, GWL_STYLE)), FALSE,
                       DWORD(GetWindowLongPtrW(Handle, GWL_EXSTYLE)));
    SetWindowPos(Handle, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Both arrays must keep the order of fLayout.Controls and fLayout.Labels, since one index
    // serves all four. The button has no label, hence the null.
    HWND controls[] = {LabeledEdit2.Edit, LabeledEdit3.Edit, LabeledEdit1.Edit, Button1};
    HWND labels[] = {LabeledEdit2.EditLabel, LabeledEdit3.EditLabel, LabeledEdit1.EditLabel, nullptr};
    for (std::size_t i = 0; i < 4; ++i) {
        const design::TRect& r = fLayout.Controls[i];
        SendMessageW(controls[i], WM_SETFONT, reinterpret_cast<WPARAM>(fFont), FALSE);
        MoveWindow(controls[i], r.Left, r.Top, r.Width, r.Height, FALSE);
        if (!labels[i]) continue;
        const design::TRect& l = fLayout.Labels[i];
        SendMessageW(labels[i], WM_SETFONT, reinterpret_cast<WPARAM>(fFont), FALSE);
        MoveWindow(labels[i], l.Left, l.Top, l.Width, l.Height, FALSE);
    }
}

void TForm1::Show(int showCommand) {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT window{};
    GetWindowRect(Handle, &window);
    const int width = window.right - window.left, height = window.bottom - window.top;
    int left = ((work.right - work.left) - width) / 2;
    int top = ((work.bottom - work.top) - height) / 2;
    // A window larger than the work area gives a negative offset: 800 minus 1000, halved, is -100.
    // The clamp brings it back to the virtual screen's edge, which is 0 on a single monitor.
    left = std::max(left, int(GetSystemMetrics(SM_XVIRTUALSCREEN)));
    top = std::max(top, int(GetSystemMetrics(SM_YVIRTUALSCREEN)));
    SetWindowPos(Handle, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    switch (showCommand) {
        case SW_SHOWMAXIMIZED: ShowWindow(Handle, SW_SHOWMAXIMIZED); break;
        case SW_SHOWMINNOACTIVE: ShowWindow(Handle, SW_SHOWMINNOACTIVE); break;
        default: ShowWindow(Handle, SW_SHOWNORMAL); break;
    }
    UpdateWindow(Handle);
    if (showCommand == SW_SHOWMINNOACTIVE) {
        // setting the focus would activate the window; the host field takes it once restored
        fFocusWhenInactive = LabeledEdit2.Edit;
        SendMessageW(LabeledEdit2.Edit, EM_SETSEL, 0, -1);
        return;
    }
    FocusField(LabeledEdit2.Edit);
}

void TForm1::FocusField(HWND edit) {
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
}

// True means the message is used up and the loop must drop it. Only key presses on the button
// count; there the dialog manager would otherwise act on Enter and the arrows itself. Right and
// Down go to the first field in tab order, Left and Up to the last.
bool TForm1::PreTranslate(const MSG& message) {
    if (message.message != WM_KEYDOWN || message.hwnd != Button1) return false;
    const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0, alt = GetKeyState(VK_MENU) < 0;
    switch (message.wParam) {
        case VK_RETURN:
            if (shift || ctrl || alt) return true;  // swallowed: nothing is pressed
            Guarded([this] { Button1Click(Button1); });
            return true;
        case VK_RIGHT:
        case VK_DOWN:
            if (alt) return false;
            FocusField(LabeledEdit2.Edit);
            return true;
        case VK_LEFT:
        case VK_UP:
            if (alt) return false;
            FocusField(LabeledEdit1.Edit);
            return true;
        default: return false;
    }
}

bool TForm1::DialogMessage(MSG& message) { return IsDialogMessageW(Handle, &message) != FALSE; }

LRESULT CALLBACK TForm1::WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_NCCREATE) {
        auto* form = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
        form->Handle = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Some messages arrive before WM_NCCREATE has stored the form, and others after the destructor
    // has cleared it.
    if (!form) return DefWindowProcW(window, message, w, l);
    return form->Handle_(message, w, l);
}

LRESULT TForm1::Handle_(UINT message, WPARAM w, LPARAM l) {
    switch (message) {
        case WM_COMMAND:
            if (LOWORD(w) == Button1Id && HIWORD(w) == BN_CLICKED) {
                Guarded([this] { Button1Click(Button1); });
                return 0;
            }
            return 0;  // IDOK and IDCANCEL from Enter and Esc in a field: nothing happens
        case WM_ACTIVATE:
            // keep the focused control across deactivation, as a dialog does
            if (LOWORD(w) == WA_INACTIVE) {
                HWND focused = GetFocus();
                if (focused && IsChild(Handle, focused)) fFocusWhenInactive = focused;
            } else if (fFocusWhenInactive && IsWindow(fFocusWhenInactive)) {
                // Returning after this keeps DefWindowProcW from moving the focus to the window
                // itself.
                SetFocus(fFocusWhenInactive);
                return 0;
            }
            break;
        // A nonzero low word of l means that w is the target's handle; otherwise w tells the
        // direction, nonzero for the previous control. Edit fields report DLGC_HASSETSEL and get
        // their text selected, while the button does not.
        case WM_NEXTDLGCTL: {
            // the dialog manager's request to move the focus, for access keys
            HWND target = LOWORD(l) ? reinterpret_cast<HWND>(w) : GetNextDlgTabItem(Handle, GetFocus(), w != 0);
            if (target) {
                if (SendMessageW(target, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(target, EM_SETSEL, 0, -1);
                SetFocus(target);
            }
            return 0;
        }
        // Closing destroys the window, which brings WM_DESTROY, whose WM_QUIT ends the loop with
        // code 0.
        case WM_CLOSE: DestroyWindow(Handle); return 0;
        case WM_DESTROY: PostQuitMessage(0); return 0;
        default: break;
    }
    return DefWindowProcW(Handle, message, w, l);
}

void TForm1::Button1Click(HWND /*sender*/) { RunSendRequest(*fFields, IdUDPClient1, fCodePage, Alert); }

int RunMessageLoop(TForm1& form) {
    MSG message;
    // GetMessageW gives 0 for WM_QUIT and -1 for an error; the comparison ends the loop for both.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (form.PreTranslate(message) || form.DialogMessage(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return int(message.wParam);
}

void PumpMessages(TForm1& form) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // PM_REMOVE has taken WM_QUIT off the queue, so it is posted again for a later message
            // loop to see.
            PostQuitMessage(int(message.wParam));
            return;
        }
        if (form.PreTranslate(message) || form.DialogMessage(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void SetErrorBoxHook(TErrorBoxHook hook) { Hook() = std::move(hook); }

void ShowFailure(std::exception_ptr failure) {
    if (GetCapture()) ReleaseCapture();
    const auto text = ErrorDisplayText(failure);
    if (!text) return;
    HWND owner = GetActiveWindow();
    if (Hook()) {
        Hook()(owner, reinterpret_cast<const char16_t*>(ErrorCaption), *text);
        return;
    }
    MessageBoxW(owner, W(text->c_str()), ErrorCaption, MB_OK | MB_ICONERROR);
}

int RunProgram(HINSTANCE instance, int showCommand, TSocketLayer& layer, TErrorBoxHook lastResort,
               std::function<void(TForm1&)> running) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    // The form keeps a reference to this converter, so it is declared before Form1 and outlives
    // it.
    const TAnsiConverter codePage = TAnsiConverter::FromSystem();
    std::unique_ptr<TForm1> Form1;
    try {
        Form1 = std::make_unique<TForm1>(instance, codePage, layer);
        Form1->Show(showCommand);
    } catch (...) {
        const std::u16string text = LastResortText(std::current_exception());
        if (lastResort)
            lastResort(nullptr, LastResortCaption, text);
        else
            MessageBoxW(nullptr, W(text.c_str()), W(LastResortCaption), MB_OK | MB_TASKMODAL | MB_ICONERROR);
        return 1;
    }
    if (running) running(*Form1);
    const int code = RunMessageLoop(*Form1);
    Form1.reset();
    return code;
}

}  // namespace vesk::win32
