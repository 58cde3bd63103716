#include "display/ErrorText.h"

#include "sending/Failures.h"
#include "texts/Utf.h"

namespace vesk {
namespace {

std::string MessageOf(const std::exception& e) {
    if (const auto* own = dynamic_cast<const Exception*>(&e)) return own->Message();
    return e.what();
}

// The message of the deepest failure in the chain; empty when it has none.
std::string InnermostMessage(const std::exception& e) {
    // An exception thrown with std::throw_with_nested also derives from std::nested_exception,
    // which this cast finds; one that holds nothing ends the chain.
    const auto* nested = dynamic_cast<const std::nested_exception*>(&e);
    if (nested == nullptr || !nested->nested_ptr()) return MessageOf(e);
    try {
        nested->rethrow_nested();
    } catch (const std::exception& inner) {
        return InnermostMessage(inner);
    } catch (...) {}
    // The inner failure is no std::exception and has no message to read; empty makes the caller
    // keep the outer text.
    return {};
}

}  // namespace

std::u16string WithFullStop(std::u16string text) {
    if (!text.empty() && text.back() > u'.') text += u'.';
    return text;
}

std::optional<std::u16string> ErrorDisplayText(const std::exception& failure) {
    // Only the outermost failure is tested, before any message is read.
    if (dynamic_cast<const EAbort*>(&failure) != nullptr) return std::nullopt;
    std::string text = MessageOf(failure);
    if (dynamic_cast<const std::nested_exception*>(&failure) != nullptr) {
        std::string inner = InnermostMessage(failure);
        if (!inner.empty()) text = std::move(inner);
    }
    return WithFullStop(Utf8ToUtf16(text));
}

std::optional<std::u16string> ErrorDisplayText(std::exception_ptr failure) {
    // Rethrowing a null pointer is undefined, so it is answered here, like a silent abort.
    if (!failure) return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return ErrorDisplayText(e);
    } catch (...) {
        return WithFullStop(u"Unknown failure");
    }
}

}  // namespace vesk
