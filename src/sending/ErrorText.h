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

// The full-stop rule alone.
std::u16string WithFullStop(std::u16string text);

// The report of a failure before the message loop runs: its kind, the module file it was
// raised in, the offset there, and its message with "." unless that already ends in one.
std::u16string LastResortText(std::exception_ptr failure);
inline constexpr char16_t LastResortCaption[] = u"アプリケーション エラー";

}  // namespace vesk
