#include "win32/ErrorDisplay.h"

#include "design/DesignData.h"

namespace vesk::win32 {
namespace {

TErrorBoxHook& Hook() { return ErrorBoxHookSlot<TErrorBoxHook>(); }

}  // namespace

void SetErrorBoxHook(TErrorBoxHook hook) { Hook() = std::move(hook); }

void ShowFailure(std::exception_ptr failure) {
    if (GetCapture()) ReleaseCapture();
    const auto text = ErrorDisplayText(failure);
    if (!text) return;
    HWND owner = GetActiveWindow();
    if (Hook()) {
        Hook()(owner, design::ProgramName, *text);
        return;
    }
    MessageBoxW(owner, reinterpret_cast<const wchar_t*>(text->c_str()),
                reinterpret_cast<const wchar_t*>(design::ProgramName), MB_OK | MB_ICONERROR);
}

}  // namespace vesk::win32
