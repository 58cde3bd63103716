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

// The full-stop rule alone.
std::u16string WithFullStop(std::u16string text);

}  // namespace vesk
