// The report of a failure that stops the program before its window runs.
#pragma once

#include <exception>
#include <cstdint>
#include <string>

namespace vesk {

// Its kind, the module file it was raised in, the offset there, and its message with "."
// unless that already ends in one.
std::u16string LastResortText(std::exception_ptr failure);
inline constexpr char16_t LastResortCaption[] = u"アプリケーション エラー";

// The file name of the module that holds the address, without its folder, and the address
// counted from the module's start (0 for a null address, which names the program's module).
struct TModuleOffset {
    std::string Module;
    std::uintptr_t Offset = 0;
};
TModuleOffset ModuleOffsetOf(const void* address);

}  // namespace vesk
