#include <dlfcn.h>
#include <unistd.h>

#include "display/LastResort.h"

namespace vesk {

TModuleOffset ModuleOffsetOf(const void* address) {
    const void* where = address ? address : reinterpret_cast<const void*>(&ModuleOffsetOf);
    TModuleOffset result;
    Dl_info info{};
    std::string file;
    if (dladdr(where, &info) != 0 && info.dli_fbase != nullptr) {
        if (info.dli_fname) file = info.dli_fname;
        if (address)
            result.Offset = reinterpret_cast<std::uintptr_t>(address) -
                            reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    }
    if (file.empty()) {
        char self[4096];
        // readlink writes no terminating zero, so the string is built from the length it returns.
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        file = n > 0 ? std::string(self, std::size_t(n)) : "VeskClientTest";
    }
    // With no slash, npos + 1 wraps to 0 and the whole name stays.
    result.Module = file.substr(file.find_last_of('/') + 1);
    return result;
}

}  // namespace vesk
