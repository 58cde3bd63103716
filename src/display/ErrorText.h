// The text the error display shows for a failure.
#pragma once

#include <exception>
#include <optional>
#include <string>

namespace vesk {

// The innermost inner failure's message when that is not empty, else the failure's own,
// with "." appended when its last UTF-16 unit lies above U+002E. Empty for a silent abort.
std::optional<std::u16string> ErrorDisplayText(const std::exception& failure);
std::optional<std::u16string> ErrorDisplayText(std::exception_ptr failure);

// Runs one of the program's handlers so that no failure unwinds into the window toolkit:
// a failure goes to the display instead, and the handler's caller goes on.
template <typename Handler, typename Display>
void RunGuarded(Handler&& handler, Display&& display) noexcept {
    try {
        handler();
    } catch (...) {
        display(std::current_exception());
    }
}

// Where a front end keeps the stand-in for its modal box that a test sets, one per kind of box.
template <typename Hook>
Hook& ErrorBoxHookSlot() {
    static Hook hook;
    return hook;
}

// The full-stop rule alone.
std::u16string WithFullStop(std::u16string text);

}  // namespace vesk
