#include <windows.h>

#include "display/LastResort.h"
#include "texts/Utf.h"

namespace vesk {

TModuleOffset ModuleOffsetOf(const void* address) {
    const void* where = address ? address : reinterpret_cast<const void*>(&ModuleOffsetOf);
    HMODULE handle = nullptr;
    // The flags look the module up by address and leave its reference count alone, so no
    // FreeLibrary is owed.
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(where), &handle))
        handle = GetModuleHandleW(nullptr);
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(handle, path, MAX_PATH);
    const std::string file = Utf16ToUtf8(reinterpret_cast<const char16_t*>(path));
    TModuleOffset result;
    result.Module = file.substr(file.find_last_of("/\\") + 1);
    if (address)
        result.Offset =
            reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(handle);
    return result;
}

}  // namespace vesk
