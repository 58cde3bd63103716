#include "win32/Unit1.h"

#include <commctrl.h>

#include <map>
#include <memory>
#include <string_view>

#include "sending/Failures.h"
#include "win32/ErrorDisplay.h"

namespace vesk::win32 {
namespace {

constexpr wchar_t WindowClass[] = L"TForm1";
constexpr int Button1Id = 100;  // not IDOK: Enter in a field must not press it

// The design's UTF-16 texts as the Windows API takes them.
const wchar_t* WideText(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

// The screen's device context for as long as it lives.
class TScreenDC {
public:
    TScreenDC() : fDC(GetDC(nullptr)) {}
    ~TScreenDC() { ReleaseDC(nullptr, fDC); }
    // A copy would release the same device context twice.
    TScreenDC(const TScreenDC&) = delete;
    TScreenDC& operator=(const TScreenDC&) = delete;
    operator HDC() const { return fDC; }

private:
    HDC fDC;
};

std::u16string WindowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
    const int got = GetWindowTextW(window, reinterpret_cast<wchar_t*>(text.data()), length + 1);
    text.resize(static_cast<std::size_t>(got));
    return text;
}

// The design's font name, which is plain ASCII.
std::wstring FontName() {
    const char* name = design::Form1Design().FontName;
    return std::wstring(name, name + std::char_traits<char>::length(name));
}

}  // namespace

// The three readers take their handles when called, so they can be built here, before any control
// exists. A failed registration or window creation throws EOSError with the system's error code,
// and no form comes into being.
TForm1::TForm1(HINSTANCE instance, const TAnsiConverter& codePage, TSocketLayer& layer)
    : IdUDPClient1(layer),
      Alert([] { MessageBeep(MB_OK); }),
      fCodePage(codePage),
      fFields(std::make_unique<TFieldTextsOf>([this] { return WindowText(LabeledEdit1.Edit); },
                                              [this] { return WindowText(LabeledEdit2.Edit); },
                                              [this] { return WindowText(LabeledEdit3.Edit); })) {
    IdUDPClient1.SetHost(DefaultHost);
    IdUDPClient1.SetPort(DefaultPort);

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // A class already registered for this instance is used as it stands, so a second form does not
    // register it again.
    if (!GetClassInfoExW(instance, WindowClass, &wc)) {
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &TForm1::WindowProc;
        wc.hInstance = instance;
        wc.hIcon = LoadIconW(instance, L"MAINICON");
        wc.hIconSm = static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON,
                                                   GetSystemMetrics(SM_CXSMICON),
                                                   GetSystemMetrics(SM_CYSMICON), 0));
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        // A system colour index is passed as a brush with 1 added, so that index 0 is not taken
        // for no brush.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = WindowClass;
        // The error code is read at once, before another API call can replace it.
        if (!RegisterClassExW(&wc)) throw EOSError(int(GetLastError()));
    }
    const design::TFormDesign& d = design::Form1Design();
    Handle =
        CreateWindowExW(WS_EX_CONTROLPARENT, WindowClass, WideText(d.Caption),
                        WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN,
                        CW_USEDEFAULT, CW_USEDEFAULT, 100, 100, nullptr, nullptr, instance, this);
    if (!Handle) throw EOSError(int(GetLastError()));
    CreateControls(instance);
    FitToScreen();
}

TForm1::~TForm1() {
    if (Handle && IsWindow(Handle)) {
        // Clearing the link first keeps WM_DESTROY from reaching HandleMessage, which would post
        // WM_QUIT to the thread's queue. A window the user has closed fails the IsWindow test and
        // is left alone.
        SetWindowLongPtrW(Handle, GWLP_USERDATA, 0);
        DestroyWindow(Handle);
    }
}

void TForm1::CreateControls(HINSTANCE instance) {
    // Child order makes the dialog manager's tab order and ties each label's access key to
    // the field after it: the design's order.
    const std::map<std::string_view, TLabeledEdit*> fields = {{"LabeledEdit1", &LabeledEdit1},
                                                              {"LabeledEdit2", &LabeledEdit2},
                                                              {"LabeledEdit3", &LabeledEdit3}};
    const auto& controls = design::Form1Design().Controls;
    // fControls and fLabels are filled by the design's index, which FitToScreen and PreTranslate
    // use again. The button leaves its place in fLabels untouched.
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const design::TControl& c = controls[i];
        const design::TRect& r = c.Bounds;
        if (c.Kind == design::TControlKind::Button) {
            Button1 = CreateWindowExW(
                0, L"BUTTON", WideText(c.Text), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                r.Left, r.Top, r.Width, r.Height, Handle,
                reinterpret_cast<HMENU>(static_cast<INT_PTR>(Button1Id)), instance, nullptr);
            fControls[i] = Button1;
            continue;
        }
        // Anything but a button must carry one of the three names above; at throws
        // std::out_of_range for another.
        TLabeledEdit& field = *fields.at(c.Name);
        const design::TRect& l = c.LabelBounds;
        field.EditLabel =
            CreateWindowExW(0, L"STATIC", WideText(c.LabelCaption), WS_CHILD | WS_VISIBLE | SS_LEFT,
                            l.Left, l.Top, l.Width, l.Height, Handle, nullptr, instance, nullptr);
        DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;
        if (c.Alignment == design::TAlignment::Right) style |= ES_RIGHT;
        if (c.NumbersOnly) style |= ES_NUMBER;
        field.Edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", WideText(c.Text), style, r.Left,
                                     r.Top, r.Width, r.Height, Handle, nullptr, instance, nullptr);
        // Zero raises the edit control's default limit on typed text to the largest the control
        // allows.
        SendMessageW(field.Edit, EM_SETLIMITTEXT, 0, 0);
        fControls[i] = field.Edit;
        fLabels[i] = field.EditLabel;
    }
}

void TForm1::FitToScreen() {
    const TScreenDC screen;
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    const auto makeFont = [&](int pixelHeight) {
        // A negative height asks for that character height; a positive one would mean the cell
        // height, which includes internal leading.
        return TFont(CreateFontW(-pixelHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                 DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                 DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, FontName().c_str()));
    };
    fLayout = design::FitLayout(
        dpi,
        [&](int pixelHeight) {
            const TFont f = makeFont(pixelHeight);
            HGDIOBJ old = SelectObject(screen, f.get());
            SIZE size{};
            GetTextExtentPoint32W(screen, L"0", 1, &size);
            SelectObject(screen, old);
            return int(size.cy);
        },
        [&](const std::u16string& caption, int pixelHeight) {
            const TFont f = makeFont(pixelHeight);
            HGDIOBJ old = SelectObject(screen, f.get());
            SIZE size{};
            GetTextExtentPoint32W(screen, WideText(caption.c_str()), int(caption.size()), &size);
            SelectObject(screen, old);
            return design::TTextSize{int(size.cx), int(size.cy)};
        });
    fFont = makeFont(fLayout.FontPixelHeight);

    // Client size in, outer size out. With borders of 8 and a caption of 23, a 400 by 250 client
    // becomes -8, -31, 408, 258, so the window is set to 416 by 289.
    RECT outer{0, 0, fLayout.ClientWidth, fLayout.ClientHeight};
    AdjustWindowRectEx(&outer, DWORD(GetWindowLongPtrW(Handle, GWL_STYLE)), FALSE,
                       DWORD(GetWindowLongPtrW(Handle, GWL_EXSTYLE)));
    SetWindowPos(Handle, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    for (std::size_t i = 0; i < fControls.size(); ++i) {
        const design::TRect& r = fLayout.Controls[i];
        SendMessageW(fControls[i], WM_SETFONT, reinterpret_cast<WPARAM>(fFont.get()), FALSE);
        MoveWindow(fControls[i], r.Left, r.Top, r.Width, r.Height, FALSE);
        if (!fLabels[i]) continue;
        const design::TRect& l = fLayout.Labels[i];
        SendMessageW(fLabels[i], WM_SETFONT, reinterpret_cast<WPARAM>(fFont.get()), FALSE);
        MoveWindow(fLabels[i], l.Left, l.Top, l.Width, l.Height, FALSE);
    }
}

void TForm1::Show(int showCommand) {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT window{};
    GetWindowRect(Handle, &window);
    // CentredOrigin takes the work area as a position and a size, so the RECT's right and bottom
    // are turned into width and height: 0, 40, 1920, 1080 becomes 0, 40, 1920, 1040. The window's
    // size must be final by now.
    const design::TPoint origin = design::CentredOrigin(
        {work.left, work.top, work.right - work.left, work.bottom - work.top},
        {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN)},
        window.right - window.left, window.bottom - window.top);
    SetWindowPos(Handle, nullptr, origin.X, origin.Y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    switch (showCommand) {
        case SW_SHOWMAXIMIZED: ShowWindow(Handle, SW_SHOWMAXIMIZED); break;
        case SW_SHOWMINNOACTIVE: ShowWindow(Handle, SW_SHOWMINNOACTIVE); break;
        // Any other launch state, a hidden one included, shows the window normally.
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

// Selecting the whole text lets typing replace it. For EM_SETSEL, 0 and -1 mean from the start to
// the end.
void TForm1::FocusField(HWND edit) {
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
}

namespace {

// Letter keys have virtual-key codes equal to their ASCII capitals, so M arrives as 77 and falls
// in the range 65 to 90. Digits and function keys come out as Other.
design::TKey KeyOf(WPARAM key) {
    switch (key) {
        case VK_RETURN: return design::TKey::Enter;
        case VK_RIGHT: return design::TKey::Right;
        case VK_DOWN: return design::TKey::Down;
        case VK_LEFT: return design::TKey::Left;
        case VK_UP: return design::TKey::Up;
        default: return key >= 'A' && key <= 'Z' ? design::TKey::Letter : design::TKey::Other;
    }
}

}  // namespace

// Translates the key and the held modifiers into design terms, lets ButtonKeyAction decide, and
// carries out the answer. True means the message is used up. Keys pressed outside the button are
// not looked at.
bool TForm1::PreTranslate(const MSG& message) {
    if (message.message != WM_KEYDOWN || message.hwnd != Button1) return false;
    // GetKeyState sets the top bit for a key held down, which makes the value negative.
    const design::TModifiers m{GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0,
                               GetKeyState(VK_MENU) < 0,
                               GetKeyState(VK_LWIN) < 0 || GetKeyState(VK_RWIN) < 0};
    const design::TKeyAction action =
        design::ButtonKeyAction(KeyOf(message.wParam), m, char16_t(message.wParam));
    switch (action.Kind) {
        case design::TKeyAction::Pass: return false;
        case design::TKeyAction::Swallow: return true;
        case design::TKeyAction::Press: Guarded([this] { Button1Click(Button1); }); return true;
        // action.Control is an index in the design's order, the same as that of fControls.
        case design::TKeyAction::Focus: FocusField(fControls[action.Control]); return true;
    }
    return false;
}

bool TForm1::DialogMessage(MSG& message) { return IsDialogMessageW(Handle, &message) != FALSE; }

LRESULT CALLBACK TForm1::WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_NCCREATE) {
        auto* form = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
        // Set here and not only from CreateWindowExW's result, because messages handled during
        // creation already use Handle.
        form->Handle = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!form) return DefWindowProcW(window, message, w, l);
    return form->HandleMessage(message, w, l);
}

LRESULT TForm1::HandleMessage(UINT message, WPARAM w, LPARAM l) {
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
                SetFocus(fFocusWhenInactive);
                return 0;
            }
            break;
        // With a nonzero low word in l, w is the handle to focus; without it, w gives the
        // direction and GetNextDlgTabItem finds the neighbour. The selection is made only for
        // controls that report DLGC_HASSETSEL, as edit fields do.
        case WM_NEXTDLGCTL: {
            // the dialog manager's request to move the focus, for access keys
            HWND target = LOWORD(l) ? reinterpret_cast<HWND>(w)
                                    : GetNextDlgTabItem(Handle, GetFocus(), w != 0);
            if (target) {
                if (SendMessageW(target, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
                    SendMessageW(target, EM_SETSEL, 0, -1);
                SetFocus(target);
            }
            return 0;
        }
        // logging off or shutting down: the program agrees, and when the session ends it
        // leaves as when its window is closed, through the exit path with code 0
        case WM_QUERYENDSESSION: return TRUE;
        // w is zero when the session goes on after all, for instance because another program
        // refused; the window then stays open.
        case WM_ENDSESSION:
            if (w) DestroyWindow(Handle);
            return 0;
        case WM_CLOSE: DestroyWindow(Handle); return 0;
        // Reached from a close and from the end of a session alike; the 0 travels in WM_QUIT as
        // the exit code.
        case WM_DESTROY: PostQuitMessage(0); return 0;
        default: break;
    }
    return DefWindowProcW(Handle, message, w, l);
}

void TForm1::Button1Click(HWND /*sender*/) {
    RunSendRequest(*fFields, IdUDPClient1, fCodePage, Alert);
}

}  // namespace vesk::win32
