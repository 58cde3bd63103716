// The error box's text: the innermost inner message when it has one, and the full stop
// exactly when the last UTF-16 unit lies above it.
#include <cstdlib>
#include <string>
#include <vector>

#include "display/ErrorText.h"
#include "sending/Failures.h"
#include "texts/Utf.h"

namespace {

std::exception_ptr Chain(const std::vector<std::string>& messages, std::size_t k) {
    try {
        if (k + 1 == messages.size()) throw vesk::Exception(messages[k]);
        try {
            std::rethrow_exception(Chain(messages, k + 1));
        } catch (...) {
            std::throw_with_nested(vesk::Exception(messages[k]));
        }
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // messages separated by 0xFF bytes: the first is the outer failure, the last the innermost
    std::vector<std::string> messages(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF) {
            if (messages.size() < 8) messages.emplace_back();
        } else {
            messages.back() += char(data[i]);
        }
    }
    const auto shown = vesk::ErrorDisplayText(Chain(messages, 0));
    if (!shown) std::abort();
    const std::string& innermost = messages.back();
    const std::u16string base =
        vesk::Utf8ToUtf16(innermost.empty() || messages.size() == 1 ? messages[0] : innermost);
    const bool stop = !base.empty() && base.back() > u'.';
    if (*shown != (stop ? base + u"." : base)) std::abort();
    return 0;
}
