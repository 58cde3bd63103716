// The application's error display: every failure that escapes one of our handlers ends up
// here, is shown in a modal box, and the program goes on.
#pragma once

#include <windows.h>

#include <exception>
#include <functional>
#include <string>

#include "display/ErrorText.h"

namespace vesk::win32 {

// Stands in for the modal box, so that a test can record what would be shown.
using TErrorBoxHook =
    std::function<void(HWND owner, const std::u16string& caption, const std::u16string& text)>;
void SetErrorBoxHook(TErrorBoxHook hook);

// Shows the failure (nothing for a silent abort) and returns once the box is dismissed.
void ShowFailure(std::exception_ptr failure);

// Runs one of our handlers so that no failure unwinds into the system's window procedure.
template <typename F>
void Guarded(F&& handler) noexcept {
    RunGuarded(std::forward<F>(handler), ShowFailure);
}

}  // namespace vesk::win32
