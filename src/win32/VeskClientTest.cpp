#include "win32/VeskClientTest.h"

#include <commctrl.h>

#include <memory>

#include "display/LastResort.h"

namespace vesk::win32 {

int RunMessageLoop(TForm1& form) {
    MSG message;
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
            // PeekMessageW has already removed the quit, so it is posted again; otherwise a
            // RunMessageLoop that follows would wait for ever.
            PostQuitMessage(int(message.wParam));
            return;
        }
        if (form.PreTranslate(message) || form.DialogMessage(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

int RunProgram(HINSTANCE instance, int showCommand, TSocketLayer& layer, TErrorBoxHook lastResort,
               std::function<void(TForm1&)> running) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    const TAnsiConverter codePage = TAnsiConverter::FromSystem();
    // Declared after codePage, which the form holds by reference, so the form is destroyed first
    // on every path.
    std::unique_ptr<TForm1> Form1;
    try {
        Form1 = std::make_unique<TForm1>(instance, codePage, layer);
        Form1->Show(showCommand);
    } catch (...) {
        const std::u16string text = LastResortText(std::current_exception());
        if (lastResort)
            lastResort(nullptr, LastResortCaption, text);
        else
            MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(text.c_str()),
                        reinterpret_cast<const wchar_t*>(LastResortCaption),
                        MB_OK | MB_TASKMODAL | MB_ICONERROR);
        return 1;
    }
    if (running) running(*Form1);
    const int code = RunMessageLoop(*Form1);
    Form1.reset();
    return code;
}

}  // namespace vesk::win32
