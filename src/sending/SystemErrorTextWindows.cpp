#include <windows.h>

#include "sending/Failures.h"
#include "texts/Utf.h"

namespace vesk {

std::string SysErrorMessage(int errorCode) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
            FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY,
        nullptr, static_cast<DWORD>(errorCode), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::u16string text;
    if (buffer != nullptr) {
        text.assign(reinterpret_cast<const char16_t*>(buffer), length);
        LocalFree(buffer);
    }
    // the system text ends in a line break that the message does not carry
    while (!text.empty() && text.back() <= u' ') text.pop_back();
    return Utf16ToUtf8(text);
}

}  // namespace vesk
