#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/Stop.h"
#include "page/WholeFile.h"

namespace vesk::cli {
namespace {

// The process's mask for new files, read while it starts with one thread: a file made with
// mkstemp is its owner's alone, and a page is made as any other new file is.
mode_t ReadMask() {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}
const mode_t NewFileMask = ReadMask();

int WriteAll(int fd, std::string_view text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n > 0) {
            data += n;
            left -= std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            const int ready = ::poll(&p, 1, platform::StalledReaderMs);
            if (ready > 0 || (ready < 0 && errno == EINTR)) continue;
            return ETIMEDOUT;
        }
        return n < 0 ? errno : EIO;
    }
    return 0;
}

// A device, a pipe or a terminal: opened without waiting for a reader, and left as it is.
int WriteInPlace(const std::string& path, std::string_view text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno;
    int failure = WriteAll(fd, text);
    if (::close(fd) != 0 && failure == 0) failure = errno;
    return failure;
}

}  // namespace

int WriteWhole(const std::string& path, std::string_view text) {
    struct stat status;
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        return WriteInPlace(path, text);
    std::string part = path + ".part-XXXXXX";
    const int fd = ::mkostemp(part.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    const TFileInTheMaking making(part.c_str());
    int failure = ::fchmod(fd, 0666 & ~NewFileMask) == 0 ? 0 : errno;
    if (failure == 0) failure = WriteAll(fd, text);
    if (::close(fd) != 0 && failure == 0) failure = errno;
    if (failure == 0 && ::rename(part.c_str(), path.c_str()) == 0) return 0;
    if (failure == 0) failure = errno;
    ::unlink(part.c_str());
    return failure;
}

}  // namespace vesk::cli
