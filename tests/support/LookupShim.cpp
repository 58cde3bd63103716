// Name lookups as the tests script them, preloaded beside the loopback guard:
//   vesk-once.test  names 127.0.0.1 at its first lookup and nothing after, as a resolver that
//                   goes away between a send's two lookups
//   vesk-slow.test  names 127.0.0.1 after two milliseconds, as a resolver that takes its time
// Any other name goes to the system's resolver.
#include <dlfcn.h>
#include <netdb.h>
#include <time.h>

#include <atomic>
#include <cstring>

namespace {

using TGetAddrInfo = int (*)(const char*, const char*, const addrinfo*, addrinfo**);

TGetAddrInfo System() {
    static const auto call = reinterpret_cast<TGetAddrInfo>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return call;
}

std::atomic<int> OnceLookups{0};

}  // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                           addrinfo** result) {
    if (node && std::strcmp(node, "vesk-once.test") == 0) {
        if (OnceLookups++ > 0) return EAI_AGAIN;
        return System()("127.0.0.1", service, hints, result);
    }
    if (node && std::strcmp(node, "vesk-slow.test") == 0) {
        const timespec pause{0, 2'000'000};
        ::nanosleep(&pause, nullptr);
        return System()("127.0.0.1", service, hints, result);
    }
    return System()(node, service, hints, result);
}
