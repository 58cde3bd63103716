// The kernel's offloads as older or poorer systems have them, preloaded by the tests. By
// VESK_OFFLOAD:
//   no-segment  UDP_SEGMENT is refused (ENOPROTOOPT), as on a kernel without it
//   no-checksum a segmented send fails with EIO, as on a device without checksum offload
//   64-segments a send of more than 64 segments fails with EINVAL, as on older kernels
//   no-coalesce UDP_GRO is refused (ENOPROTOOPT)
//   no-meminfo  SO_MEMINFO is refused (ENOPROTOOPT), as on kernels before 4.7: no drop counter
//   no-fstat    fstat of a regular file fails with EOVERFLOW, as a 32-bit program's of a large
//               file does
// Each segmented send that gets through is counted in the file VESK_OFFLOAD_LOG names, one
// line a send, with its number of segments.
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

template <typename T>
T Next(const char* name) {
    return reinterpret_cast<T>(dlsym(RTLD_NEXT, name));
}

bool Mode(const char* mode) {
    const char* asked = std::getenv("VESK_OFFLOAD");
    return asked && std::strcmp(asked, mode) == 0;
}

constexpr int Descriptors = 4096;
std::atomic<int> SegmentSize[Descriptors];  // as the program set it, by descriptor

void Log(std::size_t segments) {
    const char* path = std::getenv("VESK_OFFLOAD_LOG");
    if (!path) return;
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    char line[32];
    const int n = std::snprintf(line, sizeof line, "%zu\n", segments);
    if (::write(fd, line, std::size_t(n)) != n) std::perror("offload log");
    ::close(fd);
}

}  // namespace

extern "C" int setsockopt(int fd, int level, int name, const void* value, socklen_t length) {
    static const auto system = Next<int (*)(int, int, int, const void*, socklen_t)>("setsockopt");
    if (level == SOL_UDP && name == UDP_SEGMENT) {
        if (Mode("no-segment")) {
            errno = ENOPROTOOPT;
            return -1;
        }
        int size = 0;
        if (value && length >= sizeof size) std::memcpy(&size, value, sizeof size);
        if (fd >= 0 && fd < Descriptors) SegmentSize[fd] = size;
    }
    if (level == SOL_UDP && name == UDP_GRO && Mode("no-coalesce")) {
        errno = ENOPROTOOPT;
        return -1;
    }
    return system(fd, level, name, value, length);
}

extern "C" ssize_t sendmsg(int fd, const msghdr* message, int flags) {
    static const auto system = Next<ssize_t (*)(int, const msghdr*, int)>("sendmsg");
    const int size = fd >= 0 && fd < Descriptors ? SegmentSize[fd].load() : 0;
    std::size_t length = 0;
    for (std::size_t i = 0; message && i < message->msg_iovlen; ++i)
        length += message->msg_iov[i].iov_len;
    if (size > 0 && length > std::size_t(size)) {
        const std::size_t segments = (length + std::size_t(size) - 1) / std::size_t(size);
        if (Mode("no-checksum")) {
            errno = EIO;
            return -1;
        }
        if (Mode("64-segments") && segments > 64) {
            errno = EINVAL;
            return -1;
        }
        const ssize_t sent = system(fd, message, flags);
        if (sent >= 0) Log(segments);
        return sent;
    }
    return system(fd, message, flags);
}

extern "C" int getsockopt(int fd, int level, int name, void* value, socklen_t* length) {
    static const auto system = Next<int (*)(int, int, int, void*, socklen_t*)>("getsockopt");
    if (level == SOL_SOCKET && name == SO_MEMINFO && Mode("no-meminfo")) {
        errno = ENOPROTOOPT;
        return -1;
    }
    return system(fd, level, name, value, length);
}

extern "C" int fstat(int fd, struct stat* info) {
    static const auto system = Next<int (*)(int, struct stat*)>("fstat");
    const int result = system(fd, info);
    if (result == 0 && S_ISREG(info->st_mode) && Mode("no-fstat")) {
        errno = EOVERFLOW;
        return -1;
    }
    return result;
}
